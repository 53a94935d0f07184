/*
 * Keeps the namespace map, whose entries it owns, keyed by URI so that each URI appears at most
 * once. AddEntry is the single insertion path: it refuses a held URI and renumbers a clashing
 * prefix. AddFromNode learns declarations from an answer's element. EntryForCreate adds a URI on
 * its first use by the builders. The output functions turn the entries into XPath selection
 * namespaces, written declarations or attributes on an element, all in the map's iteration order.
 */
#include "xml/NameSpaceMapImpl.h"

#include "xml/NameSpaceInfoImpl.h"

#include <quorvex/platform/Archive.h>
#include <quorvex/utility/Tovek.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <iterator>
#include <new>
#include <string_view>

namespace {

bool Contains(const wchar_t* text, std::wstring_view part) {
  return std::wstring_view(text).find(part) != std::wstring_view::npos;
}

// Declarations continue a start tag, so a URI must not end the attribute
// value or start markup.
std::wstring EscapeAttributeValue(std::wstring_view value) {
  // Apostrophes and '>' pass through unchanged, because the value is always written inside double
  // quotes.
  std::wstring out;
  out.reserve(value.size());
  for (wchar_t c : value) {
    switch (c) {
    case L'&':
      out += L"&amp;";
      break;
    case L'<':
      out += L"&lt;";
      break;
    case L'"':
      out += L"&quot;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

void WriteUtf8(CArchive& archive, const wchar_t* text) {
  int length = 0;
  // The converted buffer is owned here and freed with delete[].
  std::unique_ptr<char[]> bytes(Tovek::WStringToNewUTF8String(text, length));
  // A piece that cannot be converted must not vanish from the output.
  if (!bytes) throw std::bad_alloc();
  // A zero length writes nothing, as for an empty text.
  if (length > 0) archive.Write(bytes.get(), static_cast<unsigned>(length));
}

} // namespace

NameSpaceMapLite::~NameSpaceMapLite() = default;

NameSpaceMap* NameSpaceMapLite::Create() {
  return NameSpaceMap::Create();
}

NameSpaceMap* NameSpaceMap::Create() {
  try {
    return new NameSpaceMapImpl();
  } catch (...) {
    return nullptr;
  }
}

NameSpaceMap* NameSpaceMap::Create(const NameSpaceMap& other) {
  // Forwards through the base reference, so the copy still takes the direct path when `other` is a
  // NameSpaceMapImpl.
  return Create(static_cast<const NameSpaceMapLite&>(other));
}

NameSpaceMap* NameSpaceMap::Create(const NameSpaceMapLite& other) {
  try {
    return new NameSpaceMapImpl(other);
  } catch (...) {
    return nullptr;
  }
}

// A failed entry copy throws bad_alloc, which Create turns into a null map; the partly built map
// is destroyed together with its entries.
NameSpaceMapImpl::NameSpaceMapImpl(const NameSpaceMapLite& other) {
  // Scopes are copied on every element a reader enters; a map of our own
  // kind is walked directly instead of by index.
  if (const auto* own = dynamic_cast<const NameSpaceMapImpl*>(&other)) {
    for (const auto& [uri, entry] : own->m_entries) {
      std::unique_ptr<NameSpaceInfo> copy(NameSpaceInfo::Create(*entry));
      if (!copy) throw std::bad_alloc();
      m_entries.emplace_hint(m_entries.end(), uri, std::move(copy));
    }
    return;
  }
  const std::uint32_t count = other.GetCount();
  for (std::uint32_t i = 0; i < count; ++i) {
    NameSpaceInfoLite* source = nullptr;
    // Unreadable slots are skipped rather than failing the whole copy.
    if (!other.GetAt(source, i) || !source) continue;
    std::unique_ptr<NameSpaceInfo> copy(NameSpaceInfo::Create(*source));
    if (!copy) throw std::bad_alloc();
    std::wstring uri = copy->GetURI();
    // Keyed by the copy's URI, so when a source holds one URI twice only the first copy stays and
    // the later one is dropped.
    m_entries.emplace_hint(m_entries.end(), std::move(uri), std::move(copy));
  }
}

NameSpaceInfo* NameSpaceMapImpl::EntryAt(std::uint32_t index) const {
  if (index >= m_entries.size()) return nullptr;
  // The index walks the entries from the start, so each lookup costs `index` steps and a loop over
  // GetAt grows quadratically.
  return std::next(m_entries.begin(), index)->second.get();
}

NameSpaceInfo* NameSpaceMapImpl::EntryForURI(const wchar_t* uri) const {
  if (!uri) return nullptr;
  const auto it = m_entries.find(std::wstring_view(uri));
  return it == m_entries.end() ? nullptr : it->second.get();
}

// Linear scan, since prefixes are not indexed; the first entry in iteration order with that prefix
// wins.
NameSpaceInfo* NameSpaceMapImpl::EntryForPrefix(const wchar_t* prefix) const {
  if (!prefix) return nullptr;
  const std::wstring_view wanted(prefix);
  for (const auto& [uri, entry] : m_entries) {
    if (wanted == entry->GetPrefix()) return entry.get();
  }
  return nullptr;
}

// Ownership passes to the map only when true is returned; on false the caller still owns `entry`.
bool NameSpaceMapImpl::Add(NameSpaceInfo* entry) {
  try {
    return AddEntry(entry);
  } catch (...) {
    return false;
  }
}

bool NameSpaceMapImpl::AddEntry(NameSpaceInfo* entry) {
  if (!entry) return false;
  // Read before any renaming, as the stem for the numbered names.
  std::wstring base = entry->GetDeclarationName();
  // A held URI is refused here; AddOrReplace erases the old entry first when a replacement is
  // wanted.
  if (EntryForURI(entry->GetURI())) return false;

  // Renumbering always appends to the first declaration name, so a clash on
  // p tries p1, then p2, never p12.
  std::wstring declarationName;
  std::wstring prefix = entry->GetPrefix();
  for (unsigned n = 1;; ++n) {
    // E.g. an entry "xmlns:xls" meeting a held prefix "xls" tries "xmlns:xls1", whose prefix is
    // xls1, then "xmlns:xls2", until the prefix is free.
    const NameSpaceInfo* holder = EntryForPrefix(prefix.c_str());
    if (!holder) break;
    if (std::wstring_view(holder->GetURI()) == entry->GetURI()) return false;
    // An empty prefix, such as one from a declaration name "xmlns:", has no stem to number, so the
    // stem becomes xmlns:ns and gives ns1, ns2 and so on.
    if (prefix.empty()) base = L"xmlns:ns";
    declarationName = base + std::to_wstring(n);
    const auto colon = declarationName.find(L':');
    // The candidate prefix is what follows the first colon, the same rule Rename applies.
    prefix = colon == std::wstring::npos ? std::wstring() : declarationName.substr(colon + 1);
  }

  if (!declarationName.empty()) {
    auto* impl = dynamic_cast<NameSpaceInfoImpl*>(entry);
    if (!impl) return false; // an entry of another kind cannot be renamed
    impl->Rename(std::move(declarationName));
  }
  // Renamed before it is inserted: a failure to allocate must not leave an
  // empty slot in the map.
  std::wstring uri = entry->GetURI();
  // Inserted with a null value and then handed to the slot; reset cannot throw, so once emplace
  // succeeds the map owns the entry.
  m_entries.emplace(std::move(uri), nullptr)->second.reset(entry);
  return true;
}

// Replaces the entry for the same URI, except that a generated prefix never displaces a chosen
// one; that case returns false, leaving the held entry in place and `entry` with the caller.
bool NameSpaceMapImpl::AddOrReplace(NameSpaceInfo* entry) {
  try {
    if (!entry) return false;
    const auto held = m_entries.find(std::wstring_view(entry->GetURI()));
    if (held != m_entries.end()) {
      if (held->second.get() == entry) return true; // already the map's
      if (entry->IsPrefixGenerated() && !held->second->IsPrefixGenerated()) return false;
      // Erasing frees the old entry, so pointers handed out for it earlier no longer point to a
      // live entry.
      m_entries.erase(held);
    }
    // If AddEntry fails here, the URI ends up absent, since the old entry is already erased.
    return AddEntry(entry);
  } catch (...) {
    return false;
  }
}

std::uint32_t NameSpaceMapImpl::GetCount() const {
  return static_cast<std::uint32_t>(m_entries.size());
}

// The Lite and full overloads differ only in the pointer type they hand out; all six lookups leave
// `entry` untouched on false.
bool NameSpaceMapImpl::GetAt(NameSpaceInfoLite*& entry, std::uint32_t index) const {
  NameSpaceInfo* found = EntryAt(index);
  if (!found) return false;
  entry = found;
  return true;
}

bool NameSpaceMapImpl::FindByURI(NameSpaceInfoLite*& entry, const wchar_t* uri) const {
  NameSpaceInfo* found = EntryForURI(uri);
  if (!found) return false;
  entry = found;
  return true;
}

bool NameSpaceMapImpl::FindByPrefix(NameSpaceInfoLite*& entry, const wchar_t* prefix) const {
  NameSpaceInfo* found = EntryForPrefix(prefix);
  if (!found) return false;
  entry = found;
  return true;
}

bool NameSpaceMapImpl::GetAt(NameSpaceInfo*& entry, std::uint32_t index) const {
  NameSpaceInfo* found = EntryAt(index);
  if (!found) return false;
  entry = found;
  return true;
}

bool NameSpaceMapImpl::FindByURI(NameSpaceInfo*& entry, const wchar_t* uri) const {
  NameSpaceInfo* found = EntryForURI(uri);
  if (!found) return false;
  entry = found;
  return true;
}

bool NameSpaceMapImpl::FindByPrefix(NameSpaceInfo*& entry, const wchar_t* prefix) const {
  NameSpaceInfo* found = EntryForPrefix(prefix);
  if (!found) return false;
  entry = found;
  return true;
}

// Reads the declarations on `node` itself, not on its descendants, into the map, replacing the
// entries held for the same URIs.
void NameSpaceMapImpl::AddFromNode(QXXmlNode* node) {
  if (!node) return;
  try {
    QXXmlNodeList* rawList = nullptr;
    if (!node->GetAttributes(rawList) || !rawList) return;
    const std::unique_ptr<QXXmlNodeList> attributes(rawList);
    for (int i = 0; i < attributes->GetLength(); ++i) {
      QXXmlNode* rawItem = nullptr;
      if (!attributes->GetItem(i, rawItem) || !rawItem) continue;
      const std::unique_ptr<QXXmlNode> attribute(rawItem);
      std::wstring name;
      std::wstring value;
      if (!attribute->GetName(name) || !attribute->GetText(value)) continue;
      // A substring test, so any attribute name containing xmlns counts, including a default
      // declaration without a colon.
      if (name.find(L"xmlns") == std::wstring::npos) continue;
      // xmlns="" takes a default namespace away and binds nothing; a prefix
      // for the empty URI would make the declaration text unusable.
      if (value.empty()) continue;
      const auto colon = name.find(L':');
      // A default declaration gives an empty prefix text, which the entry turns into the generated
      // "ns"; such an entry cannot replace a chosen prefix held for that URI.
      const std::wstring prefixText =
          colon == std::wstring::npos ? std::wstring() : name.substr(colon + 1);
      std::unique_ptr<NameSpaceInfo> entry(
          NameSpaceInfo::Create(prefixText.c_str(), value.c_str()));
      // NOLINTNEXTLINE(bugprone-unused-return-value): the map owns the entry now
      if (entry && AddOrReplace(entry.get())) entry.release();
    }
  } catch (...) {
    // Out of memory: the declarations read so far stay.
  }
}

// Builds the XPath selection-namespace text from the entries whose declaration name contains
// xmlns, each written as name='uri' followed by a blank.
std::wstring NameSpaceMapImpl::GetSelectionNamespaces() const {
  try {
    std::wstring text;
    for (const auto& [uri, entry] : m_entries) {
      if (!Contains(entry->GetDeclarationName(), L"xmlns")) continue;
      // A URI holding an apostrophe is quoted with double quotes instead, so
      // that the text still parses.
      const wchar_t quote = uri.find(L'\'') == std::wstring::npos ? L'\'' : L'"';
      text += entry->GetDeclarationName();
      text += L'=';
      text += quote;
      text += uri;
      text += quote;
      text += L' ';
    }
    return text;
  } catch (...) {
    return std::wstring();
  }
}

// Writes the declarations as UTF-8 attribute text for a start tag the caller has already opened,
// one per line, then closes the tag with ">" and a newline; a null archive counts as success with
// nothing written.
bool NameSpaceMapImpl::WriteDeclarations(CArchive* archive) const {
  if (!archive) return true;
  try {
    bool first = true;
    for (const auto& [uri, entry] : m_entries) {
      // A separator goes before every entry but the first, so the last declaration is followed
      // directly by the closing ">".
      if (!first) WriteUtf8(*archive, L"\n");
      first = false;
      WriteUtf8(*archive, entry->GetDeclarationName());
      WriteUtf8(*archive, L"=\"");
      WriteUtf8(*archive, EscapeAttributeValue(uri).c_str());
      WriteUtf8(*archive, L"\"");
    }
    WriteUtf8(*archive, L">\n");
    return true;
  } catch (...) {
    // A failed write leaves whatever was already written in the archive.
    return false;
  }
}

// Stops at the first declaration that cannot be set, leaving the earlier ones on the element; an
// empty map returns true.
bool NameSpaceMapImpl::DeclareOn(QXXmlNode* element) const {
  for (const auto& [uri, entry] : m_entries) {
    if (!entry->DeclareOn(element)) return false;
  }
  return true;
}

std::wstring NameSpaceMapImpl::QualifyName(const wchar_t* name, const wchar_t* uri) const {
  try {
    // An unknown URI leaves `name` as given, prefix and all.
    if (const NameSpaceInfo* entry = EntryForURI(uri)) return entry->QualifyName(name);
    return name ? std::wstring(name) : std::wstring();
  } catch (...) {
    return std::wstring();
  }
}

// Returns the held entry for `uri` or a newly added one, owned by the map either way; `added`
// tells callers that the new declaration still has to be placed somewhere.
NameSpaceInfo* NameSpaceMapImpl::EntryForCreate(const wchar_t* uri, const wchar_t* prefix,
                                                bool& added) {
  added = false;
  if (!uri) return nullptr;
  if (NameSpaceInfo* held = EntryForURI(uri)) return held;
  // A null prefix asks for "ns" as an explicit choice; an empty one lets the
  // entry generate it.
  std::unique_ptr<NameSpaceInfo> entry(NameSpaceInfo::Create(prefix ? prefix : L"ns", uri));
  // If AddEntry fails, the unique_ptr frees the new entry.
  if (!entry || !AddEntry(entry.get())) return nullptr;
  added = true;
  // Released only after AddEntry succeeded, when the map already owns the entry and the raw
  // pointer stays valid.
  return entry.release();
}

QXXmlNode* NameSpaceMapImpl::CreateElement(QXXmlDocument* document, const wchar_t* localName,
                                           const wchar_t* uri, const wchar_t* prefix) {
  if (!document || !localName) return nullptr;
  try {
    bool added = false;
    const NameSpaceInfo* entry = EntryForCreate(uri, prefix, added);
    if (!entry) return nullptr;
    const std::wstring qualified = entry->QualifyName(localName);
    // The URI is taken from the entry, so the element's namespace matches its prefix even when the
    // held prefix differs from `prefix`.
    return document->CreateElementNS(qualified.c_str(), entry->GetURI());
  } catch (...) {
    return nullptr;
  }
}

std::wstring NameSpaceMapImpl::QualifyAttributeName(QXXmlNode* element, const wchar_t* localName,
                                                    const wchar_t* uri, const wchar_t* prefix) {
  try {
    bool added = false;
    const NameSpaceInfo* entry = EntryForCreate(uri, prefix, added);
    // With a null URI the local name comes back unqualified.
    if (!entry) return localName ? std::wstring(localName) : std::wstring();
    // A newly added namespace is declared on `element` itself so that the qualified name resolves
    // there; a held one is not declared again.
    if (added) entry->DeclareOn(element);
    return entry->QualifyName(localName);
  } catch (...) {
    return std::wstring();
  }
}
