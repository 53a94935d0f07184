#include "RunSettings.h"

#include <quorvex/WebServiceUtil.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace qxws {

const std::vector<OptionSpec>& RunSettingsOptions() {
  static const std::vector<OptionSpec> options = {{"--compressed", nullptr, false},
                                                  {"--no-compressed", nullptr, false},
                                                  {"--retry", nullptr, true},
                                                  {"--no-cache", nullptr, false}};
  return options;
}

RunSettings::RunSettings(const CommandLine& line) {
  if (line.Has("--compressed") && line.Has("--no-compressed"))
    throw UsageError("--compressed and --no-compressed exclude each other");
  std::string values;
  char hex[16];
  auto dword = [&](const char* name, unsigned value) {
    (void)std::snprintf(hex, sizeof hex, "%08x", value);
    values += std::string("\"") + name + "\"=dword:" + hex + "\r\n";
  };
  if (line.Has("--compressed")) dword("AcceptCompression", 1);
  if (line.Has("--no-compressed")) dword("AcceptCompression", 0);
  if (const auto retries = line.Value("--retry")) {
    const int count = ParseNumber(*retries, "--retry");
    if (count < 0 || count > 100) throw UsageError("--retry needs a count from 0 to 100");
    dword("RequestRetries", static_cast<unsigned>(count));
  }
  if (line.Has("--no-cache")) values += "\"ResponseCache\"=\"\"\r\n";
  if (values.empty()) return;
  m_folder.emplace();
  const std::string path = m_folder->File("settings.reg");
  std::ofstream(path, std::ios::binary)
      << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Qxws]\r\n"
      << values;
  QXBindRegistryFile(HKEY_CURRENT_USER, Tovek::StringToWString(path.c_str()).c_str());
  SetZelRegKey(HKEY_CURRENT_USER, L"Software\\Qxws");
}

RunSettings::~RunSettings() {
  if (m_folder) QXBindRegistryFile(HKEY_CURRENT_USER, nullptr);
}

} // namespace qxws
