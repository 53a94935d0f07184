/*
 * Keeps one session's proxy choice and pushes it to the platform as a proxy record. Create builds
 * the object and returns null when the first apply fails, and SetProxy replaces every stored
 * setting before applying again. The bypass text is held as a list of entries. Apply joins that
 * list with blanks, putting "<local>" first when bypassLocal is set, while GetBypassList joins it
 * with ";" and leaves out "<local>". Objects come from Create and end through Release.
 */
#include "transport/WebProxySettingsImpl.h"

#include <quorvex/platform/Internet.h>
#include <quorvex/utility/Tovek.h>

#include <memory>

WebProxySettings* WebProxySettings::Create(CInternetSession* session, eAccessType access,
                                           const wchar_t* proxyServer, unsigned short proxyPort,
                                           bool bypassLocal, const wchar_t* bypassList) {
  // The constructor applies the settings at once, so a session that refuses the record turns into
  // a null result here rather than an object.
  try {
    return new WebProxySettingsImpl(session, access, proxyServer, proxyPort, bypassLocal,
                                    bypassList);
  } catch (WebProxySettingsImpl::eCreateError) {
    return nullptr;
  }
}

WebProxySettingsImpl::WebProxySettingsImpl(CInternetSession* session, eAccessType access,
                                           const wchar_t* proxyServer, unsigned short proxyPort,
                                           bool bypassLocal, const wchar_t* bypassList)
    : m_session(session), m_accessType(access), m_proxyServer(proxyServer ? proxyServer : L""),
      m_proxyPort(proxyPort), m_bypassLocal(bypassLocal) {
  ParseBypassList(bypassList);
  if (!Apply()) throw CreateFailed;
}

// Deletes the object, so it must have come from Create's new and must not be used afterwards.
void WebProxySettingsImpl::Release() {
  delete this;
}

// The new values are stored before Apply runs, so they stay in place even when Apply returns
// false.
bool WebProxySettingsImpl::SetProxy(eAccessType access, const wchar_t* proxyServer,
                                    unsigned short proxyPort, bool bypassLocal,
                                    const wchar_t* bypassList) {
  m_accessType = access;
  m_proxyServer = proxyServer ? proxyServer : L"";
  m_bypassLocal = bypassLocal;
  m_proxyPort = proxyPort;
  ParseBypassList(bypassList);
  return Apply();
}

wchar_t* WebProxySettingsImpl::GetProxyServer(wchar_t* buffer, std::size_t size) {
  return Tovek::strcpyn(buffer, m_proxyServer.c_str(), size);
}

// Entries come back joined with ";", so "a;;b" given to SetProxy reads back as "a;b".
void WebProxySettingsImpl::GetBypassList(wchar_t* buffer, std::size_t size) {
  Tovek::strcpyn(buffer, JoinBypassList(L";", false).c_str(), size);
}

// Entries are the texts between ";" kept as they are, blanks included; empty
// ones are dropped.
void WebProxySettingsImpl::ParseBypassList(const wchar_t* bypassList) {
  m_bypassList.clear();
  if (!bypassList || !*bypassList) return;
  std::wstring text = bypassList;
  // A closing ";" lets the loop's last find end the final entry; for example "a;;b" becomes
  // "a;;b;", which gives the entries "a" and "b".
  if (text.back() != L';') text += L';';
  std::wstring::size_type start = 0;
  for (auto end = text.find(L';'); end != std::wstring::npos; end = text.find(L';', start)) {
    // The empty text between two adjacent ";" is skipped here.
    if (end > start) m_bypassList.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::wstring WebProxySettingsImpl::JoinBypassList(const wchar_t* separator, bool withLocal) const {
  std::wstring text;
  if (withLocal) text.append(L"<local>").append(separator);
  for (const auto& entry : m_bypassList)
    text.append(entry).append(separator);
  // This removes the trailing separator, and since only one character is removed, the separator
  // must be one character long. For example, entries "a" and "b" with " " and withLocal give
  // "<local> a b".
  if (!text.empty()) text.pop_back();
  return text;
}

bool WebProxySettingsImpl::Apply() {
  // With no session there is nothing to set, which also makes construction fail.
  if (!m_session) return false;
  struct Utf8Deleter {
    void operator()(char* text) const { delete[] text; }
  };
  // These hold the converted texts that the record points into, so they must live until SetOption
  // has returned; they are freed with delete[].
  std::unique_ptr<char, Utf8Deleter> proxy;
  std::unique_ptr<char, Utf8Deleter> bypass;
  INTERNET_PROXY_INFO record{};
  switch (m_accessType) {
  case AccessDirect:
    record.dwAccessType = INTERNET_OPEN_TYPE_DIRECT;
    m_proxyText.clear();
    m_bypassText.clear();
    break;
  case AccessProxy:
    record.dwAccessType = INTERNET_OPEN_TYPE_PROXY;
    // For example, server "proxy" and port 8080 give "proxy:8080".
    m_proxyText = m_proxyServer + L":" + std::to_wstring(m_proxyPort);
    m_bypassText = JoinBypassList(L" ", m_bypassLocal);
    proxy.reset(Tovek::WStringToNewString(m_proxyText.c_str()));
    bypass.reset(Tovek::WStringToNewString(m_bypassText.c_str()));
    record.lpszProxy = proxy.get();
    record.lpszProxyBypass = bypass.get();
    break;
  // Any other access type uses the system's preconfigured proxy, and both kept texts are cleared.
  default:
    record.dwAccessType = INTERNET_OPEN_TYPE_PRECONFIG;
    m_proxyText.clear();
    m_bypassText.clear();
    break;
  }
  static_assert(sizeof(INTERNET_PROXY_INFO) == 24, "the 64-bit platform record");
  return m_session->SetOption(INTERNET_OPTION_PROXY, &record, sizeof(record), 0) != FALSE;
}
