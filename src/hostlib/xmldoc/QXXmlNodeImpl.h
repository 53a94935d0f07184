/*
 * Declares the node object that documents, lists and selections hand out. It pairs a NodeRef,
 * saying which tree node, attribute or declaration it stands for, with the DocumentState of its
 * document. That state must outlive the object.
 */
#pragma once

#include "DocumentState.h"
#include "NodeRef.h"

#include <quorvex/xmldoc/QXXmlDocument.h>

#include <optional>
#include <string>

namespace qx::xmldoc {

class QXXmlNodeImpl : public QXXmlNode {
public:
  QXXmlNodeImpl(DocumentState& state, const NodeRef& ref) : state_(state), ref_(ref) {}

  bool GetName(std::wstring& name) override;
  bool GetTextBool(bool& value) override;
  bool GetTextNumber(double& value) override;
  bool GetText(std::wstring& text) override;
  bool GetAttributeTypedA(const wchar_t* name, bool* value) override;
  bool GetAttributeTypedB(const wchar_t* name, double* value) override;
  bool GetAttribute(const wchar_t* name, std::wstring& value) override;
  bool GetParent(QXXmlNode*& parent) override;
  bool GetAttributes(QXXmlNodeList*& attributes) override;
  bool SelectSingleNode(const wchar_t* xpath, QXXmlNode*& node) override;
  bool SelectNodes(const wchar_t* xpath, QXXmlNodeList*& nodes) override;
  bool AppendChild(QXXmlNode* child) override;
  bool RemoveChild(QXXmlNode* child, QXXmlNode** removed) override;
  bool SetTextBool(bool value) override;
  bool SetTextNumber(double value) override;
  bool SetText(const wchar_t* text) override;
  bool SetAttribute(const wchar_t* name, const wchar_t* value) override;
  bool SetAttributeNumber(const wchar_t* name, double value) override;
  bool RemoveAttribute(const wchar_t* name) override;

  // TreeNodeOf compares this against its own state to tell whether a node belongs to the same
  // document.
  DocumentState& State() const { return state_; }
  const NodeRef& Ref() const { return ref_; }

private:
  // These helpers do the UTF-8 work without Guard; the public methods wrap them.
  std::optional<std::string> TextUtf8() const;
  std::optional<std::string> AttributeUtf8(const wchar_t* name) const;
  xmlNode* Element() const;
  bool ReplaceTextUtf8(const std::string& text);
  bool SetAttributeUtf8(const wchar_t* name, const std::string& value);

  // Held by reference, so all objects of one document share a single state and can be compared by
  // its address.
  DocumentState& state_;
  NodeRef ref_;
};

// The node object of `node` in `child`'s document, or null when `child` is
// not a tree node of a document with this state.
xmlNode* TreeNodeOf(DocumentState& state, QXXmlNode* child);

} // namespace qx::xmldoc
