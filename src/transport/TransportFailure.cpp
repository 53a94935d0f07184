#include "transport/TransportFailure.h"

#include "frame/ErrorMessages.h"
#include "frame/ModuleErrors.h"

#include <quorvex/platform/Exceptions.h>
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
  if (scheme == std::wstring::npos) return text;
  const auto hostStart = scheme + 3;
  const auto hostEnd = text.find_first_of(L"/?#", hostStart);
  const auto at = text.rfind(L'@', hostEnd == std::wstring::npos ? text.size() : hostEnd);
  if (at == std::wstring::npos || at < hostStart) return text;
  const auto colon = text.find(L':', hostStart);
  if (colon != std::wstring::npos && colon < at) text.erase(colon, at - colon);
  return text;
}

} // namespace qx::transport
