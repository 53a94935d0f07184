/*
 * Declares the scope stack behind NameSpaceMapStack: a vector of maps whose last element answers
 * queries, plus a flag telling whether the base stays with the caller.
 */
#pragma once

#include <quorvex/xml/NameSpaceMapStack.h>

#include <memory>
#include <vector>

class NameSpaceMapStackImpl final : public NameSpaceMapStack {
public:
  NameSpaceMapStackImpl(NameSpaceMap* base, bool keepBase);
  ~NameSpaceMapStackImpl() override;

  bool Push() override;
  void Pop() override;
  void AddFromNode(QXXmlNode* node) override;
  std::wstring GetSelectionNamespaces() const override;
  std::wstring QualifyName(const wchar_t* name, const wchar_t* uri) const override;
  bool FindByURI(NameSpaceInfo*& entry, const wchar_t* uri) const override;
  bool FindByPrefix(NameSpaceInfo*& entry, const wchar_t* prefix) const override;
  bool Add(NameSpaceInfo* entry) override;
  std::uint32_t GetCount() const override;
  bool GetAt(NameSpaceInfo*& entry, std::uint32_t index) const override;

private:
  // m_maps always holds at least the base, since Pop stops at one map.
  NameSpaceMap& Innermost() const { return *m_maps.back(); }

  // Base first, innermost last; every map above the base is owned here.
  std::vector<NameSpaceMap*> m_maps;
  // When true, the destructor leaves the base undeleted.
  bool m_keepBase;
};
