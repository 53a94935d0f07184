/*
 * Answers whether a coordinate system's first axis points north or south, read from the XML file
 * whose path is given at construction. A name is upper-cased and cut to fit KeySize, and the
 * result is kept in answers_, so the file is read only for keys not yet asked. For a new key,
 * ReadAnswer loads the whole document again, requires a CSYSInfo root with a version of at most
 * 1.0, and reads axis1 from the element named after the key. Every failure yields false, and that
 * false is cached like any other answer.
 */
#include "csys/CSYSInfoImpl.h"

#include <quorvex/utility/Tovek.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <cwctype>
#include <memory>

namespace {

constexpr std::size_t KeySize = 32; // 31 characters and the terminator

// The element is looked up by XPath, so only a plain XML name may reach it:
// anything else ("*", "..", a union) could select another element.
bool IsPlainElementName(const std::wstring& name) {
  // Example: "EPSG-4326" passes. "4326" fails at i == 0 because a digit cannot start a name. Any
  // code point from U+00C0 up counts as a name character.
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const wchar_t c = name[i];
    const bool start =
        (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || c >= 0xC0;
    const bool inner = start || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.';
    if (i == 0 ? !start : !inner) return false;
  }
  return true;
}

} // namespace

CSYSInfo::~CSYSInfo() = default;

// Any exception during construction, such as running out of memory, leaves `info` null and returns
// false. The caller frees the object with Release.
bool CSYSInfo::Create(CSYSInfo*& info, const wchar_t* path) {
  try {
    info = new CSYSInfoImpl(path);
    return true;
  } catch (...) {
    info = nullptr;
    return false;
  }
}

CSYSInfoImpl::CSYSInfoImpl(const wchar_t* path) : path_(path ? path : L"") {}

void CSYSInfoImpl::Release() {
  delete this;
}

bool CSYSInfoImpl::IsFirstAxisNorthSouth(const wchar_t* authority, const wchar_t* code) {
  try {
    // Null parts become empty, so (null, "4326") is asked as ":4326".
    std::wstring name = authority ? authority : L"";
    name += L':';
    name += code ? code : L"";
    return IsFirstAxisNorthSouth(name.c_str());
  } catch (...) {
    return false;
  }
}

bool CSYSInfoImpl::IsFirstAxisNorthSouth(const wchar_t* name) {
  try {
    wchar_t buffer[KeySize];
    // Upper-casing the key means "epsg:4326" and "EPSG:4326" share one cache entry.
    Tovek::strcpyn(buffer, name, KeySize);
    for (wchar_t* c = buffer; *c; ++c)
      *c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(*c)));
    const std::wstring key = buffer;

    if (const auto found = answers_.find(key); found != answers_.end()) return found->second;
    const bool answer = ReadAnswer(key);
    // A false from a missing or malformed file is cached too, so that key never reaches the file
    // again.
    answers_.emplace(key, answer);
    return answer;
  } catch (...) {
    return false;
  }
}

bool CSYSInfoImpl::ReadAnswer(const std::wstring& key) const {
  std::unique_ptr<QXXmlDocument> document(QXXmlDocument::Create());
  if (!document) return false;
  bool parseError = false;
  if (!document->LoadFile(path_.c_str(), parseError, nullptr, false)) return false;

  QXXmlNode* rootNode = nullptr;
  if (!document->GetDocumentElement(rootNode)) {
    // The node is deleted even on failure, in case the call set it before failing.
    delete rootNode;
    return false;
  }
  std::unique_ptr<QXXmlNode> root(rootNode);
  std::wstring text;
  if (!root->GetName(text) || text != L"CSYSInfo") return false;
  double version = 0;
  // Written as !(version <= 1.0) so that a NaN version is rejected as well.
  if (!root->GetAttribute(L"version", text) ||
      !Tovek::StringToDouble(text.c_str(), &version, nullptr) || !(version <= 1.0))
    return false;

  std::wstring elementName = key;
  // Only the first colon changes, so "EPSG:4326" selects the element EPSG-4326.
  if (const auto colon = elementName.find(L':'); colon != std::wstring::npos)
    elementName[colon] = L'-';
  if (!IsPlainElementName(elementName)) return false;

  QXXmlNode* found = nullptr;
  if (!root->SelectSingleNode(elementName.c_str(), found)) {
    delete found;
    return false;
  }
  std::unique_ptr<QXXmlNode> system(found);
  // Anything other than north or south, as judged by Tovek::striequ, gives false, and so does a
  // missing axis1.
  return system->GetAttribute(L"axis1", text) &&
         (Tovek::striequ(text.c_str(), L"north") || Tovek::striequ(text.c_str(), L"south"));
}
