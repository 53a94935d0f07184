#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/platform/Registry.h>

#include "frame/HostSettings.h"
#include "frame/ModuleErrors.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

struct KeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using KeyPtr = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// The registry value that keeps each kind of temporary file, by kind.
constexpr const wchar_t* PreserveValues[] = {
    L"PreserveWFSTempFiles",     // TempFileWFS
    L"PreserveWMSTempFiles",     // TempFileWMS
    L"PreserveRoutingTempFiles", // TempFileRouting
    L"PreserveGeocodeTempFiles", // TempFileGeocode
};

KeyPtr OpenHostKey() {
  if (qx::HostRegistryRoot == nullptr) return nullptr;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(qx::HostRegistryRoot, qx::HostRegistrySubkey.c_str(), 0, KEY_READ, &opened) !=
      ERROR_SUCCESS)
    return nullptr;
  return KeyPtr(opened);
}

// A REG_DWORD under the host's key; as for the temporary-file switches, the
// value's first four bytes count.
DWORD HostNumber(const wchar_t* name, DWORD fallback) {
  try {
    const KeyPtr key = OpenHostKey();
    if (!key) return fallback;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExW(key.get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                         &size) != ERROR_SUCCESS)
      return fallback;
    return value;
  } catch (...) {
    return fallback;
  }
}

// A REG_SZ under the host's key; nullopt when absent or of another type.
std::optional<std::wstring> HostText(const wchar_t* name) {
  const KeyPtr key = OpenHostKey();
  if (!key) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  std::vector<BYTE> bytes(size);
  if (size > 0 &&
      RegQueryValueExW(key.get(), name, nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring text = qx::platform::FromUtf16Le(std::string_view(
      reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(size, bytes.size())));
  if (const auto end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
  return text;
}

// $XDG_CACHE_HOME when it is an absolute path, else the home folder's .cache.
std::wstring UserCacheFolder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
      const passwd* entry = getpwuid(geteuid());
      home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return {};
    base = std::string(home) + "/.cache";
  }
  return qx::platform::FromUtf8(base + "/quorvex-webserviceutil");
}

} // namespace

namespace qx::settings {

bool AcceptCompression() {
  return HostNumber(L"AcceptCompression", 1) != 0;
}

unsigned RequestRetries() {
  return HostNumber(L"RequestRetries", 2);
}

unsigned RetryMaxWait() {
  return HostNumber(L"RetryMaxWait", 10);
}

std::wstring ResponseCacheFolder() {
  try {
    if (auto folder = HostText(L"ResponseCache")) return *folder;
    return UserCacheFolder();
  } catch (...) {
    return {};
  }
}

std::uint64_t ResponseCacheMaxBytes() {
  return std::uint64_t{HostNumber(L"ResponseCacheMaxMB", 512)} << 20;
}

} // namespace qx::settings

bool KeepTempFiles(tagTypeTempFile kind) {
  try {
    const auto index = static_cast<int>(kind);
    if (index < 0 || index > 3) return false;
    if (qx::HostRegistryRoot == nullptr) return false;

    HKEY opened = nullptr;
    if (RegOpenKeyExW(qx::HostRegistryRoot, qx::HostRegistrySubkey.c_str(), 0, KEY_READ, &opened) !=
        ERROR_SUCCESS)
      return false;
    const KeyPtr key(opened);

    // Whatever type the value has, its first four bytes count.
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = RegQueryValueExW(key.get(), PreserveValues[index], nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(&value), &size);
    return status == ERROR_SUCCESS && value != 0;
  } catch (...) {
    return false;
  }
}

void SetZelRegKey(HKEY root, const wchar_t* subkey) {
  try {
    qx::HostRegistryRoot = root;
    if (subkey != nullptr) qx::HostRegistrySubkey += subkey;
  } catch (...) {
  }
}
