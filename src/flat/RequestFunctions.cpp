// Requests of the flat interface: open, send (with the credential loop),
// query, close; and URL parsing.

#include <quorvex/flat/QXFlat.h>
#include <quorvex/platform/Internet.h>

#include "flat/FlatGuard.h"
#include "flat/FlatText.h"
#include "platform_internet/HostTrust.h"
#include "platform_internet/InternetErrors.h"
#include "platform_internet/RequestFacts.h"

#include <cstring>
#include <memory>
#include <string>

using qx::flat::CheckPlatform;
using qx::flat::Guarded;
using qx::flat::OptionalWide;
using qx::flat::OrNull;
using qx::flat::Require;
using qx::flat::SystemFailure;
using qx::flat::Wide;

namespace {

constexpr DWORD kNulTerminated = 0xFFFFFFFFu;

// The header text as a wide string, no longer than the caller's length says
// (0 and -1 mean up to the terminator); empty when there is none.
std::wstring HeaderText(const char* headers, DWORD length) {
  if (!headers) return {};
  const std::size_t bytes =
      length == 0 || length == kNulTerminated ? std::strlen(headers) : strnlen(headers, length);
  return Wide(std::string(headers, bytes).c_str());
}

// The optional data is taken for absent when it starts with two zero bytes
// (an empty 16-bit text). Only bytes inside the caller's length are looked at.
void* OptionalData(void* optional, DWORD length) {
  if (!optional || length == 0) return nullptr;
  const auto* bytes = static_cast<const unsigned char*>(optional);
  if (length >= 2 && bytes[0] == 0 && bytes[1] == 0) return nullptr;
  return optional;
}

DWORD StatusOf(CHttpFile& request) {
  DWORD status = 200;
  CheckPlatform(request.QueryInfoStatusCode(status));
  return status;
}

bool AsksForCredentials(DWORD status) {
  return status == 401 || status == 407;
}

} // namespace

extern "C" {

CHttpFile* QXOpenRequest(CHttpConnection* connection, int verb, const char* objectName) {
  if (!connection) return nullptr;
  return Guarded<CHttpFile*>(nullptr, [&] {
    const std::wstring object = Wide(objectName);
    return connection->OpenRequest(verb, object.c_str(), nullptr, 1, nullptr, nullptr,
                                   INTERNET_FLAG_EXISTING_CONNECT);
  });
}

CHttpFile* QXOpenRequestFull(CHttpConnection* connection, int verb, const char* objectName,
                             const char* referrer, uintptr_t context, const char* version,
                             uint32_t flags) {
  if (!connection) return nullptr;
  return Guarded<CHttpFile*>(nullptr, [&] {
    const std::wstring object = Wide(objectName);
    const auto referer = OptionalWide(referrer);
    const auto httpVersion = OptionalWide(version);
    return connection->OpenRequest(verb, object.c_str(), OrNull(referer), context, nullptr,
                                   OrNull(httpVersion), flags);
  });
}

bool QXSendRequest(CHttpFile* request, const char* headers, uint32_t headersLength, void* optional,
                   uint32_t optionalLength, int handleAuthentication) {
  return Guarded(false, [&] {
    CHttpFile& file = Require(request);
    qx::inet::ApplyHostSettings(qx::settings::ReadTransportSettings());
    const std::wstring headerText = HeaderText(headers, headersLength);
    const wchar_t* header = headerText.empty() ? nullptr : headerText.c_str();
    const DWORD headerLength = static_cast<DWORD>(headerText.size());
    void* body = OptionalData(optional, optionalLength);
    const auto send = [&] {
      CheckPlatform(file.SendRequest(header, headerLength, body, body ? optionalLength : 0));
    };

    send();
    if (!handleAuthentication) return true;
    DWORD status = StatusOf(file);
    while (AsksForCredentials(status)) {
      const DWORD answer = file.ErrorDlg(
          CWnd::FromHandle(GetForegroundWindow()), ERROR_INTERNET_INCORRECT_PASSWORD,
          FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS | FLAGS_ERROR_UI_FLAGS_GENERATE_DATA, nullptr);
      // Neither the prompt nor a successful send sets the thread's last
      // error, so it would name some earlier, unrelated failure (or
      // success): each way out files its own code instead.
      if (answer == ERROR_SUCCESS || answer == ERROR_CANCELLED)
        throw SystemFailure{ERROR_CANCELLED};
      // The only refusal of an answer: a line break in it.
      if (answer == ERROR_INVALID_PARAMETER) qx::inet::ThrowLineBreakInCredentials();
      if (answer != ERROR_INTERNET_FORCE_RETRY) throw SystemFailure{answer};
      send();
      status = StatusOf(file);
      if (status == 200) return true;
      if (!AsksForCredentials(status)) throw SystemFailure{ERROR_INTERNET_LOGIN_FAILURE};
    }
    return true;
  });
}

bool QXSendSimpleRequest(CHttpFile* request, int handleAuthentication) {
  return QXSendRequest(request, nullptr, 0, nullptr, 0, handleAuthentication);
}

bool QXQueryInfo(CHttpFile* request, uint32_t infoLevel, void* buffer, uint32_t* bufferLength) {
  return Guarded(false, [&] {
    if (!request || !bufferLength) qx::flat::ThrowInvalidArgument();
    CheckPlatform(HttpQueryInfoA(request, infoLevel, buffer, bufferLength, nullptr));
    return true;
  });
}

bool QXQueryInfoStatusCode(CHttpFile* request, uint32_t* statusCode) {
  if (!request) return false;
  return Guarded(false, [&] {
    const DWORD status = StatusOf(*request);
    if (statusCode) *statusCode = status;
    return true;
  });
}

uint32_t QXErrorDlg(CHttpFile* request, uint32_t error) {
  if (!request) return error;
  return Guarded<uint32_t>(error, [&] {
    const DWORD answer =
        request->ErrorDlg(CWnd::FromHandle(GetForegroundWindow()), error,
                          FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS |
                              FLAGS_ERROR_UI_FLAGS_GENERATE_DATA,
                          nullptr);
    // A client certificate that could not be used is filed in words that
    // name its file.
    if (error == ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED) {
      if (const std::string report = qx::inet::ClientCertificateReport(*request); !report.empty()) {
        try {
          qx::inet::ThrowUnusableClientCertificate(answer, report);
        } catch (...) {
          qx::flat::FileCurrentFailure();
        }
      }
    }
    return answer;
  });
}

void QXCloseHttpFile(CHttpFile* request) {
  const std::unique_ptr<CHttpFile> owned(request);
  if (owned) Guarded([&] { owned->Close(); });
}

bool QXParseURL(const char* url, uint32_t* serviceType, char* server, uint32_t serverSize,
                char* objectName, uint32_t objectSize, uint16_t* port) {
  return Guarded(false, [&] {
    const std::wstring text = Wide(url);
    DWORD type = 0;
    std::wstring host, object;
    INTERNET_PORT number = 0;
    CheckPlatform(AfxParseURL(text.c_str(), type, host, object, number));
    if (serviceType) *serviceType = type;
    if (server && serverSize != 0) Tovek::WStringToExistingString(server, serverSize, host.c_str());
    if (objectName && objectSize != 0)
      Tovek::WStringToExistingString(objectName, objectSize, object.c_str());
    if (port) *port = number;
    return true;
  });
}

} // extern "C"
