#pragma once

// How one internet session reaches the network: the preconfigured settings,
// a direct connection, or a named proxy with a list of hosts that bypass it.

#include <quorvex/Export.h>

#include <cstddef>

class CInternetSession;

class QX_EXPORT WebProxySettings {
public:
  // The values are the platform's access types.
  enum eAccessType { AccessPreconfig = 0, AccessDirect = 1, AccessProxy = 3 };

  // Settings applied at once to `session`, which is not owned and must outlive
  // them. `bypassList` holds host names separated by ";". Null when the
  // session is null or refuses the settings. An access type other than the
  // three above is stored as given and applied as AccessPreconfig.
  static WebProxySettings* Create(CInternetSession* session, eAccessType access,
                                  const wchar_t* proxyServer, unsigned short proxyPort,
                                  bool bypassLocal, const wchar_t* bypassList);

  virtual ~WebProxySettings() = default;
  // Deletes the object.
  virtual void Release() = 0;
  // Stores the new values and applies them; false when the session is null or
  // refuses them (the values stay stored, the session keeps its old ones).
  virtual bool SetProxy(eAccessType access, const wchar_t* proxyServer, unsigned short proxyPort,
                        bool bypassLocal, const wchar_t* bypassList) = 0;
  virtual eAccessType GetAccessType() = 0;
  // The proxy host name, cut to fit `size` characters and terminated.
  virtual wchar_t* GetProxyServer(wchar_t* buffer, std::size_t size) = 0;
  virtual unsigned short GetProxyPort() = 0;
  // Whether local names (no dot, loopback) bypass the proxy.
  virtual bool GetBypassLocal() = 0;
  // The bypass entries joined with ";", cut to fit `size` characters.
  virtual void GetBypassList(wchar_t* buffer, std::size_t size) = 0;
};
