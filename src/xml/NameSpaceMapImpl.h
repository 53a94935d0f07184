/*
 * Declares a namespace map that owns its entries in a multimap ordered by qx::Utf16Less, so
 * iteration follows that order and entries sharing a key sit side by side. Its public methods
 * override NameSpaceMap and answer lookups by index, URI and prefix, each in a NameSpaceInfoLite
 * and a NameSpaceInfo form, while the private helpers hand back entries as plain pointers.
 */
#pragma once

#include <quorvex/Utf16Order.h>
#include <quorvex/xml/NameSpaceMap.h>

#include <map>
#include <memory>
#include <string>

class NameSpaceMapImpl final : public NameSpaceMap {
public:
  NameSpaceMapImpl() = default;
  // Copies every entry of `other` in URI order, as it is.
  explicit NameSpaceMapImpl(const NameSpaceMapLite& other);

  // Callers treat true as the map taking ownership of `entry`; on false they keep it and delete it
  // themselves.
  bool Add(NameSpaceInfo* entry) override;
  bool AddOrReplace(NameSpaceInfo* entry) override;
  std::uint32_t GetCount() const override;
  bool GetAt(NameSpaceInfoLite*& entry, std::uint32_t index) const override;
  bool FindByURI(NameSpaceInfoLite*& entry, const wchar_t* uri) const override;
  bool FindByPrefix(NameSpaceInfoLite*& entry, const wchar_t* prefix) const override;
  bool GetAt(NameSpaceInfo*& entry, std::uint32_t index) const override;
  bool FindByURI(NameSpaceInfo*& entry, const wchar_t* uri) const override;
  bool FindByPrefix(NameSpaceInfo*& entry, const wchar_t* prefix) const override;
  void AddFromNode(QXXmlNode* node) override;
  std::wstring GetSelectionNamespaces() const override;
  bool WriteDeclarations(CArchive* archive) const override;
  bool DeclareOn(QXXmlNode* element) const override;
  std::wstring QualifyName(const wchar_t* name, const wchar_t* uri) const override;
  QXXmlNode* CreateElement(QXXmlDocument* document, const wchar_t* localName, const wchar_t* uri,
                           const wchar_t* prefix) override;
  std::wstring QualifyAttributeName(QXXmlNode* element, const wchar_t* localName,
                                    const wchar_t* uri, const wchar_t* prefix) override;

private:
  using Entries = std::multimap<std::wstring, std::unique_ptr<NameSpaceInfo>, qx::Utf16Less>;

  NameSpaceInfo* EntryAt(std::uint32_t index) const;
  NameSpaceInfo* EntryForURI(const wchar_t* uri) const;
  NameSpaceInfo* EntryForPrefix(const wchar_t* prefix) const;
  bool AddEntry(NameSpaceInfo* entry);
  // The entry for `uri`, adding one made from the prefix asked for when the
  // map has none. `added` tells whether it was made here.
  NameSpaceInfo* EntryForCreate(const wchar_t* uri, const wchar_t* prefix, bool& added);

  // Each entry is owned through unique_ptr and destroyed with the map, and the multimap lets more
  // than one entry share a key.
  Entries m_entries;
};
