#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/platform/Registry.h>

#include "frame/ModuleErrors.h"

#include <memory>
#include <type_traits>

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

} // namespace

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
