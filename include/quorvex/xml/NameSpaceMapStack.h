#pragma once

// Nested namespace scopes: a base map at the bottom and one map per scope
// above it, each starting as a copy of the one below. Look-ups and
// qualification use the innermost scope.

#include <quorvex/Export.h>
#include <quorvex/xml/NameSpaceMap.h>

#include <cstdint>
#include <string>

class QXXmlNode;

class QX_EXPORT NameSpaceMapStack {
public:
  // A stack holding just `base`. With keepBase the caller keeps the base
  // map (it must outlive the stack); otherwise the stack owns and deletes it.
  // Null for a null base or when memory runs out (a base handed over is
  // then not deleted).
  static NameSpaceMapStack* Create(NameSpaceMap* base, bool keepBase);

  // Deletes every scope above the base, and the base unless it is kept.
  virtual ~NameSpaceMapStack();
  // A new innermost scope, a copy of the current one. False when memory
  // runs out (nothing pushed).
  virtual bool Push() = 0;
  // Drops the innermost scope; the base is never dropped.
  virtual void Pop() = 0;
  virtual void AddFromNode(QXXmlNode* node) = 0;
  virtual std::wstring GetSelectionNamespaces() const = 0;
  virtual std::wstring QualifyName(const wchar_t* name, const wchar_t* uri) const = 0;
  virtual bool FindByURI(NameSpaceInfo*& entry, const wchar_t* uri) const = 0;
  virtual bool FindByPrefix(NameSpaceInfo*& entry, const wchar_t* prefix) const = 0;
  // Offers a copy of `entry` to the innermost scope (when it is not the
  // base) and `entry` itself to the base map, whose Add result is returned;
  // the base owns `entry` when the result is true.
  virtual bool Add(NameSpaceInfo* entry) = 0;
  virtual std::uint32_t GetCount() const = 0;
  virtual bool GetAt(NameSpaceInfo*& entry, std::uint32_t index) const = 0;
};
