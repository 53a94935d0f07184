// Sessions and HTTP connections of the flat interface.

#include <quorvex/flat/QXFlat.h>
#include <quorvex/platform/Internet.h>

#include "flat/FlatGuard.h"
#include "flat/FlatText.h"

#include <memory>
#include <utility>

using qx::flat::CheckPlatform;
using qx::flat::Guarded;
using qx::flat::OptionalWide;
using qx::flat::OrNull;
using qx::flat::Wide;

extern "C" {

CInternetSession* QXCreateSession(const char* agent) {
  // Guarded runs the body with nullptr as its fallback result, so the host receives a pointer it
  // must later hand to QXCloseSession.
  return Guarded<CInternetSession*>(nullptr, [&] {
    // The converted agent lives in a local so the pointer OrNull takes from it stays valid through
    // the constructor call.
    const auto name = OptionalWide(agent);
    // Uses context 1, the preconfigured access type, no proxy or bypass list and no flags.
    return new CInternetSession(OrNull(name), 1, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  });
}

// Like QXCreateSession, but every constructor argument comes from the caller.
CInternetSession* QXCreateSessionFull(const char* agent, uintptr_t context, uint32_t accessType,
                                      const char* proxyName, const char* proxyBypass,
                                      uint32_t flags) {
  return Guarded<CInternetSession*>(nullptr, [&] {
    const auto name = OptionalWide(agent);
    const auto proxy = OptionalWide(proxyName);
    const auto bypass = OptionalWide(proxyBypass);
    return new CInternetSession(OrNull(name), context, accessType, OrNull(proxy), OrNull(bypass),
                                flags);
  });
}

void QXCloseSession(CInternetSession* session) {
  // Ownership passes to the unique_ptr, so the session is deleted when the function returns,
  // whether Close succeeds or not; a null pointer deletes nothing.
  const std::unique_ptr<CInternetSession> owned(session);
  if (owned) Guarded([&] { owned->Close(); });
}

bool QXSetSessionTimeout(CInternetSession* session, int connectTimeout, int sendTimeout,
                         int receiveTimeout) {
  return Guarded(false, [&] {
    CInternetSession& s = qx::flat::Require(session);
    const std::pair<DWORD, int> timeouts[] = {{INTERNET_OPTION_CONNECT_TIMEOUT, connectTimeout},
                                              {INTERNET_OPTION_SEND_TIMEOUT, sendTimeout},
                                              {INTERNET_OPTION_RECEIVE_TIMEOUT, receiveTimeout}};
    // A zero timeout leaves that option as it is; only non-zero values reach SetOption.
    for (const auto& [option, value] : timeouts) {
      if (value != 0) CheckPlatform(s.SetOption(option, static_cast<DWORD>(value), 0));
    }
    return true;
  });
}

CHttpConnection* QXGetHttpConnection(CInternetSession* session, const char* server, uint16_t port) {
  // A null session returns nullptr before Guarded is entered.
  if (!session) return nullptr;
  return Guarded<CHttpConnection*>(nullptr, [&] {
    // The converted host name lives in a local so its c_str stays valid during GetHttpConnection.
    const std::wstring host = Wide(server);
    return session->GetHttpConnection(host.c_str(), port, nullptr, nullptr);
  });
}

void QXCloseHttpConnection(CHttpConnection* connection) {
  // As in QXCloseSession, the connection is deleted on return even when Close fails.
  const std::unique_ptr<CHttpConnection> owned(connection);
  if (owned) Guarded([&] { owned->Close(); });
}

} // extern "C"
