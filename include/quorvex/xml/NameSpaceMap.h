#pragma once

// A set of namespace declarations keyed by URI that keeps prefixes distinct.
//
// Entries are enumerated in ascending URI order (compared by UTF-16 code
// units); the order of adding plays no part. An entry pointer handed out by a
// look-up stays owned by the map.

#include <quorvex/Export.h>
#include <quorvex/xml/NameSpaceInfo.h>

#include <cstdint>
#include <string>

class CArchive;
class QXXmlDocument;
class QXXmlNode;
class NameSpaceMap;

class QX_EXPORT NameSpaceMapLite {
public:
  // The same function as NameSpaceMap::Create().
  static NameSpaceMap* Create();

  // Deletes every entry.
  virtual ~NameSpaceMapLite();
  // Takes ownership of `entry` only when it returns true. Refuses an entry
  // whose URI the map already holds; an entry whose prefix is taken by
  // another URI is renumbered first (p -> p1, p2, ...; an empty prefix
  // becomes ns1, ns2, ...).
  virtual bool Add(NameSpaceInfo* entry) = 0;
  // Like Add, but an entry for a URI already held replaces the held one,
  // except that a generated prefix never displaces an explicit one (false).
  // Takes ownership of `entry` only when it returns true.
  virtual bool AddOrReplace(NameSpaceInfo* entry) = 0;
  virtual std::uint32_t GetCount() const = 0;
  // The entry at `index` in URI order; false (and `entry` untouched) when
  // the index is not below the count.
  virtual bool GetAt(NameSpaceInfoLite*& entry, std::uint32_t index) const = 0;
  // The entry whose URI equals `uri` exactly.
  virtual bool FindByURI(NameSpaceInfoLite*& entry, const wchar_t* uri) const = 0;
  // The first entry in URI order whose prefix equals `prefix` exactly.
  virtual bool FindByPrefix(NameSpaceInfoLite*& entry, const wchar_t* prefix) const = 0;
};

class QX_EXPORT NameSpaceMap : public NameSpaceMapLite {
public:
  // An empty map; null when memory runs out.
  static NameSpaceMap* Create();
  // Deep copies: every entry of `other` in URI order, as it is (no
  // renumbering). Null when memory runs out.
  static NameSpaceMap* Create(const NameSpaceMap& other);
  static NameSpaceMap* Create(const NameSpaceMapLite& other);

  using NameSpaceMapLite::FindByPrefix;
  using NameSpaceMapLite::FindByURI;
  using NameSpaceMapLite::GetAt;

  virtual bool GetAt(NameSpaceInfo*& entry, std::uint32_t index) const = 0;
  virtual bool FindByURI(NameSpaceInfo*& entry, const wchar_t* uri) const = 0;
  virtual bool FindByPrefix(NameSpaceInfo*& entry, const wchar_t* prefix) const = 0;

  // Collects the namespace declarations ("xmlns", "xmlns:p") carried by the
  // node through AddOrReplace; a default declaration gets the prefix "ns"
  // (renumbered when "ns" is taken by another URI). xmlns="", which only
  // takes a default namespace away, adds nothing.
  virtual void AddFromNode(QXXmlNode* node) = 0;
  // "xmlns:a='uri-a' xmlns:b='uri-b' " for the document property
  // "SelectionNamespaces"; empty for an empty map. A URI holding an
  // apostrophe is put in double quotes instead.
  virtual std::wstring GetSelectionNamespaces() const = 0;
  // Writes the declarations as UTF-8 attribute text that continues an
  // element start tag the caller has begun: name="uri" pairs separated by a
  // line feed, then ">" and a line feed. The characters & < " in a URI are
  // written as entity references. Nothing is written to a null archive
  // (true). False when the archive fails to take the bytes.
  virtual bool WriteDeclarations(CArchive* archive) const = 0;
  // Declares every entry on the element; false at the first the element
  // refuses (those set before it stay).
  virtual bool DeclareOn(QXXmlNode* element) const = 0;
  // `name` qualified by the entry for `uri`; unchanged when there is none.
  virtual std::wstring QualifyName(const wchar_t* name, const wchar_t* uri) const = 0;
  // A new element named localName in the namespace `uri`, outside the tree,
  // prefixed by the map's entry for the URI. When the map lacks the URI, an
  // entry with `prefix` is added first (renumbered when taken): a null prefix
  // asks for "ns" as an explicit prefix, an empty one for the generated "ns",
  // which a document's own prefix for the URI may replace later. No
  // declaration is set on the element.
  virtual QXXmlNode* CreateElement(QXXmlDocument* document, const wchar_t* localName,
                                   const wchar_t* uri, const wchar_t* prefix) = 0;
  // The attribute name localName qualified for `uri`. When the map lacks the
  // URI, an entry is added as by CreateElement and declared on `element`.
  virtual std::wstring QualifyAttributeName(QXXmlNode* element, const wchar_t* localName,
                                            const wchar_t* uri, const wchar_t* prefix) = 0;
};
