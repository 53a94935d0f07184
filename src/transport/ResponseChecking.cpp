// Turning a stored response into an XML document, and saying what it is when
// it is not one.

#include "transport/TransportFailure.h"
#include "transport/WebCommunicateImpl.h"

#include "common/Utf8.h"
#include "frame/ErrorMessages.h"
#include "frame/ModuleErrors.h"

#include <quorvex/platform/File.h>
#include <quorvex/platform/LastError.h>
#include <quorvex/utility/Tovek.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cwctype>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using qx::transport::FailWithCode;

namespace {

// A report carries this much of a body at most: a page of some megabytes
// would otherwise cost the host a report many times its size.
constexpr std::uint64_t kReportExcerpt = std::uint64_t{64} * 1024;

// The first `limit` bytes of `file` as text for people (in a report,
// GetLastErrorText): a page in Latin-1 or a Windows code page reads as
// Latin-1. A longer file is cut where a character ends, and a line says how
// many bytes were left out.
bool ReadBodyText(const wchar_t* file, std::uint64_t limit, std::wstring& text) {
  text.clear();
  try {
    CFile in(file, CFile::modeRead | CFile::shareDenyWrite);
    const std::uint64_t length = in.GetLength();
    // One byte past the cut tells whether a character goes on over it.
    const auto count = static_cast<UINT>(std::min(length, limit + 1));
    std::vector<char> buffer(static_cast<std::size_t>(count) + 5, '\0');
    if (in.Read(buffer.data(), count) < count) return false;
    std::size_t cut = count;
    if (length > limit) {
      cut = static_cast<std::size_t>(limit);
      // Continuation bytes (10xxxxxx) after the cut belong to the last
      // character: it goes whole or not at all.
      while (cut + 3 > limit && cut > 0 && (static_cast<unsigned char>(buffer[cut]) & 0xC0) == 0x80)
        --cut;
      buffer[cut] = '\0';
    }
    text = qx::utf8::DecodeReadable(buffer.data());
    if (cut < length)
      text += L"\n(" + std::to_wstring(length - cut) + L" more bytes of the answer are not shown.)";
    return true;
  } catch (const CException& e) {
    text = qx::transport::ExceptionText(e);
  } catch (...) {
    text.clear();
  }
  return false;
}

bool ReadReportExcerpt(const wchar_t* file, std::wstring& text) {
  return ReadBodyText(file, kReportExcerpt, text);
}

} // namespace

bool WebCommunicate::GetResponseContents(const wchar_t* file, std::wstring& text) {
  return ReadBodyText(file, std::numeric_limits<UINT>::max() - 1, text);
}

bool WebCommunicateImpl::IsXmlContentType() {
  return m_contentType.empty() || m_contentType.find(L"xml") != std::wstring::npos ||
         m_contentType.find(L"gml") != std::wstring::npos;
}

std::unique_ptr<QXXmlDocument> WebCommunicateImpl::NewResponseDocument() {
  std::unique_ptr<QXXmlDocument> loaded(QXXmlDocument::Create());
  if (loaded && !loaded->SetProperty(L"SelectionLanguage", L"XPath")) FailWithCode(GetLastError());
  return loaded;
}

bool WebCommunicateImpl::Validated(std::unique_ptr<QXXmlDocument> loaded, QXXmlDocument*& document,
                                   bool& accessDenied) {
  if (m_validator && m_validator(loaded.get(), accessDenied)) return false;
  document = loaded.release();
  return true;
}

bool WebCommunicateImpl::LoadResponseDocument(QXXmlDocument*& document, const wchar_t* file,
                                              bool& accessDenied) {
  document = nullptr;
  try {
    std::unique_ptr<QXXmlDocument> loaded = NewResponseDocument();
    if (!loaded) return false;
    bool parseError = false;
    if (!loaded->LoadFile(file, parseError, nullptr, false) || parseError) {
      if (IsXmlContentType()) {
        ReportNonXmlResponse(file);
        return false;
      }
      // What came before is superseded by the plainer account of the foreign
      // format.
      Tovek::ClearErrors();
      throw Tovek::QXError(8, qx::msg::ForeignFormat, m_contentType.c_str());
    }
    return Validated(std::move(loaded), document, accessDenied);
  } catch (...) {
    ReportCaughtFailure(true);
    return false;
  }
}

bool WebCommunicateImpl::ReportNonXmlResponse(const wchar_t* file) {
  if (!ReadReportExcerpt(file, m_lastErrorText)) {
    if (m_reportErrors && !m_lastErrorText.empty())
      qx::transport::ReportServerAccess(m_lastErrorText, m_url.c_str());
    return false;
  }
  if (!m_reportErrors) return true;
  // The markers are looked for in the first 19 characters, upper-cased.
  std::array<wchar_t, 20> head{};
  Tovek::strcpyn(head.data(), m_lastErrorText.c_str(),
                 std::min<std::size_t>(m_lastErrorText.size() + 1, head.size()));
  std::wstring upper = head.data();
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
  const bool html = upper.find(L"<!DOCTYPE HTML") != std::wstring::npos ||
                    upper.find(L"<HTML>") != std::wstring::npos;
  if (html)
    SetModuleError(4, 5, qx::msg::HtmlResponse, m_lastErrorText.c_str(), nullptr);
  else
    SetModuleError(4, 6, qx::msg::UnknownResponse, m_lastErrorText.c_str(), nullptr);
  return true;
}
