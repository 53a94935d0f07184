#include "transport/TransportFailure.h"

#include "frame/ErrorMessages.h"
#include "frame/ModuleErrors.h"
#include "platform_internet/SecretMask.h"

#include <quorvex/platform/Exceptions.h>
#include <quorvex/platform/Internet.h>
#include <quorvex/platform/LastError.h>
#include <quorvex/utility/Tovek.h>

#include <array>

namespace qx::transport {

std::wstring ExceptionText(const CException& e) {
  std::array<wchar_t, 1024> buffer{};
  if (!e.GetErrorMessage(buffer.data(), static_cast<UINT>(buffer.size()), nullptr)) return {};
  return buffer.data();
}

void ReportServerAccess(const std::wstring& text, const wchar_t* url) {
  const std::wstring shown = ShownUrl(url);
  SetModuleError(4, 4, qx::msg::ServerAccess, text.c_str(), shown.c_str());
}

std::wstring ShownUrl(const wchar_t* url) {
  if (!url) return {};
  std::wstring text = url;
  const auto scheme = text.find(L"://");
  if (scheme == std::wstring::npos) return qx::inet::secret::MaskUrl(text);
  const auto hostStart = scheme + 3;
  // A URL that parses ends its user information before the first "/", "?" or
  // "#". One that does not may hold a password with those characters in it,
  // so there the user information runs to the last "@".
  DWORD service = 0;
  std::wstring server, object;
  INTERNET_PORT port = 0;
  const DWORD lastError = GetLastError();
  const bool parses = AfxParseURL(url, service, server, object, port) != FALSE;
  SetLastError(lastError);
  const auto hostEnd = parses ? text.find_first_of(L"/?#", hostStart) : std::wstring::npos;
  const auto at = text.rfind(L'@', hostEnd == std::wstring::npos ? text.size() : hostEnd);
  if (at != std::wstring::npos && at >= hostStart) {
    const auto colon = text.find(L':', hostStart);
    if (colon != std::wstring::npos && colon < at) text.erase(colon, at - colon);
  }
  return qx::inet::secret::MaskUrl(text);
}

} // namespace qx::transport
