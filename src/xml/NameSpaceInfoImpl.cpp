/*
 * Implements one namespace entry: a URI, the prefix used to qualify names, and the attribute name
 * that declares it. The factory functions wrap construction so that any failure becomes null. The
 * copy factory carries all four fields over unchanged. The map renames an entry through Rename
 * when its prefix clashes.
 */
#include "xml/NameSpaceInfoImpl.h"

#include <quorvex/xmldoc/QXXmlDocument.h>

#include <new>
#include <utility>

namespace {

constexpr wchar_t kGeneratedPrefix[] = L"ns";
constexpr wchar_t kDeclarationStem[] = L"xmlns";

// E.g. "xmlns:a" gives "a", and "xmlns" gives an empty string.
std::wstring AfterFirstColon(const std::wstring& text) {
  const auto colon = text.find(L':');
  return colon == std::wstring::npos ? std::wstring() : text.substr(colon + 1);
}

} // namespace

NameSpaceInfoLite::~NameSpaceInfoLite() = default;

NameSpaceInfo* NameSpaceInfoLite::Create(const wchar_t* prefix, const wchar_t* uri) {
  return NameSpaceInfo::Create(prefix, uri);
}

NameSpaceInfo* NameSpaceInfo::Create(const wchar_t* prefix, const wchar_t* uri) {
  try {
    return new NameSpaceInfoImpl(prefix, uri);
  } catch (...) {
    return nullptr;
  }
}

NameSpaceInfo* NameSpaceInfo::Create(const wchar_t* uri) {
  return Create(nullptr, uri);
}

NameSpaceInfo* NameSpaceInfo::Create(const NameSpaceInfoLite& other) {
  try {
    return new NameSpaceInfoImpl(other.GetURI(), other.GetPrefix(), other.GetDeclarationName(),
                                 other.IsPrefixGenerated());
  } catch (...) {
    return nullptr;
  }
}

// A null or empty prefix text becomes the generated "ns" with declaration "xmlns:ns". Text with a
// colon is a full declaration name: "xmlns:geo" keeps that name with prefix "geo", and "xmlns:"
// gives an empty prefix. Other text such as "xls" becomes the prefix, declared as "xmlns:xls".
NameSpaceInfoImpl::NameSpaceInfoImpl(const wchar_t* prefixText, const wchar_t* uri)
    : m_uri(uri ? uri : L"") {
  const std::wstring text = prefixText ? prefixText : L"";
  if (text.empty()) {
    m_prefix = kGeneratedPrefix;
    m_prefixGenerated = true;
  } else {
    m_prefix = text;
  }
  if (text.find(L':') != std::wstring::npos) {
    m_declarationName = text;
    m_prefix = AfterFirstColon(text);
  } else {
    m_declarationName = std::wstring(kDeclarationStem) + L":" + m_prefix;
  }
}

NameSpaceInfoImpl::NameSpaceInfoImpl(std::wstring uri, std::wstring prefix,
                                     std::wstring declarationName, bool prefixGenerated)
    : m_uri(std::move(uri)), m_prefix(std::move(prefix)),
      m_declarationName(std::move(declarationName)), m_prefixGenerated(prefixGenerated) {}

// Any prefix already on `name` is replaced, e.g. "a:Body" with prefix "soapenv" gives
// "soapenv:Body"; with an empty prefix only the local part comes back.
std::wstring NameSpaceInfoImpl::QualifyName(const wchar_t* name) const {
  try {
    std::wstring local = name ? name : L"";
    const auto colon = local.find(L':');
    if (colon != std::wstring::npos) local.erase(0, colon + 1);
    if (m_prefix.empty()) return local;
    return m_prefix + L":" + local;
  } catch (...) {
    return std::wstring();
  }
}

bool NameSpaceInfoImpl::DeclareOn(QXXmlNode* element) const {
  if (!element) return false;
  // Writes the declaration as an ordinary attribute, e.g. xmlns:xls set to the URI.
  return element->SetAttribute(m_declarationName.c_str(), m_uri.c_str());
}

void NameSpaceInfoImpl::Rename(std::wstring declarationName) {
  m_prefix = AfterFirstColon(declarationName);
  m_declarationName = std::move(declarationName);
}
