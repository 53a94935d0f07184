#pragma once

// The host's registry key for one test: a .reg file with the given values,
// bound to HKEY_CURRENT_USER and named with SetZelRegKey. At the end the
// binding goes and the key named before (by a test that names it once per
// process) is back.

#include "TestServers.h"

#include "frame/ModuleErrors.h"

#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/platform/Registry.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>

namespace qx::test {

// "Name"=dword:... and "Name"="text" lines of a .reg file.
inline std::string RegDword(const std::string& name, unsigned value) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", value);
  return "\"" + name + "\"=dword:" + hex;
}
inline std::string RegText(const std::string& name, const std::string& value) {
  std::string escaped;
  for (const char c : value)
    escaped += c == '\\' || c == '"' ? std::string{'\\', c} : std::string{c};
  return "\"" + name + "\"=\"" + escaped + "\"";
}

class ScopedHostSettings {
public:
  ScopedHostSettings(std::initializer_list<std::string> values)
      : m_root(qx::HostRegistryRoot), m_subkey(qx::HostRegistrySubkey) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Software\\QxTest\\Host]\r\n";
    // "[Name]" opens the subkey Name of the host's key for the lines after it.
    for (const auto& line : values)
      text += line.starts_with('[')
                  ? "\r\n[HKEY_CURRENT_USER\\Software\\QxTest\\Host\\" + line.substr(1) + "\r\n"
                  : line + "\r\n";
    std::ofstream(m_dir.File("host.reg"), std::ios::binary) << text;
    QXBindRegistryFile(HKEY_CURRENT_USER, Widen(m_dir.File("host.reg")).c_str());
    qx::ResetHostRegistryForTests();
    SetZelRegKey(HKEY_CURRENT_USER, L"Software\\QxTest\\Host");
  }
  ~ScopedHostSettings() {
    QXBindRegistryFile(HKEY_CURRENT_USER, nullptr);
    qx::HostRegistryRoot = m_root;
    qx::HostRegistrySubkey = m_subkey;
  }
  ScopedHostSettings(const ScopedHostSettings&) = delete;
  ScopedHostSettings& operator=(const ScopedHostSettings&) = delete;

private:
  HKEY m_root;
  std::wstring m_subkey;
  TempDir m_dir;
};

} // namespace qx::test
