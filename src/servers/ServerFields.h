#pragma once

// The values of one server entry, as read from or written to a list file.

#include "common/WipedText.h"

#include <quorvex/servers/WebServerInfo.h>

#include <string>

namespace qx {

struct ServerFields {
  ServerFields() = default;
  ServerFields(const ServerFields&) = default;
  ServerFields(ServerFields&&) noexcept = default;
  ServerFields& operator=(const ServerFields&) = default;
  ServerFields& operator=(ServerFields&&) noexcept = default;
  // The password is in clear here.
  ~ServerFields() { WipeText(password); }

  std::wstring url;
  std::wstring tokenUrl;
  std::wstring description;
  std::wstring userId;
  std::wstring password;
  WebTimeouts timeouts{-1, -1, -1};
  PixelLimits limits{-1, -1};
  int geocodeService = 0;
  std::wstring geocodeServiceName;
  int wfsVersion = 0;
  bool overrideCoordinateOrder = false;
  // How the token URL is used (TokenKind, TokenScope, TokenClientId).
  std::wstring tokenKind;
  std::wstring tokenScope;
  std::wstring tokenClientId;
  // The client certificate file the requests for the entry show
  // (ClientCertificate); empty: none.
  std::wstring clientCertificate;
};

// A null text as the empty one.
inline const wchar_t* TextOrEmpty(const wchar_t* text) {
  return text ? text : L"";
}

} // namespace qx
