/*
 * Session proxy settings behind the WebProxySettings interface, with the record texts last applied
 * kept for reading back.
 */
#pragma once

#include <quorvex/transport/WebProxySettings.h>

#include <list>
#include <string>

class WebProxySettingsImpl : public WebProxySettings {
public:
  // This is thrown only by the constructor, and Create catches it.
  enum eCreateError { CreateFailed = 0 };

  // Throws eCreateError when the settings cannot be applied.
  WebProxySettingsImpl(CInternetSession* session, eAccessType access, const wchar_t* proxyServer,
                       unsigned short proxyPort, bool bypassLocal, const wchar_t* bypassList);
  ~WebProxySettingsImpl() override = default;

  void Release() override;
  bool SetProxy(eAccessType access, const wchar_t* proxyServer, unsigned short proxyPort,
                bool bypassLocal, const wchar_t* bypassList) override;
  eAccessType GetAccessType() override { return m_accessType; }
  wchar_t* GetProxyServer(wchar_t* buffer, std::size_t size) override;
  unsigned short GetProxyPort() override { return m_proxyPort; }
  bool GetBypassLocal() override { return m_bypassLocal; }
  void GetBypassList(wchar_t* buffer, std::size_t size) override;

  // The texts of the last proxy record applied.
  const std::wstring& ProxyText() const { return m_proxyText; }
  const std::wstring& BypassText() const { return m_bypassText; }

private:
  void ParseBypassList(const wchar_t* bypassList);
  std::wstring JoinBypassList(const wchar_t* separator, bool withLocal) const;
  bool Apply();

  // The session is not owned here and must outlive this object.
  CInternetSession* m_session;
  eAccessType m_accessType;
  // Never holds a null value, because a null server is stored as an empty text.
  std::wstring m_proxyServer;
  unsigned short m_proxyPort;
  bool m_bypassLocal;
  // The bypass entries in their given order, none of them empty.
  std::list<std::wstring> m_bypassList;
  // Cleared for direct or preconfigured access; for a proxy they hold "server:port" and the
  // blank-separated bypass text.
  std::wstring m_proxyText;
  std::wstring m_bypassText;
};
