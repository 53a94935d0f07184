#pragma once

// One key of the registry as its bound file stands now, read once: for a
// reader that wants several values of a key without reading the file again
// for each (RegQueryValueExW reads it at every call).

#include "platform/RegFile.h"

#include <optional>
#include <string>
#include <string_view>

namespace qx::platform {

class RegKeySnapshot {
public:
  // `subKey` under an open or predefined key; nullopt when the key cannot be
  // opened (no binding, no file, not a registry file, no such key).
  static std::optional<RegKeySnapshot> Load(HKEY key, const wchar_t* subKey);

  // Null when the value is missing.
  const RegValue* Find(std::wstring_view name) const {
    return m_file.FindValue(m_root, m_path, name);
  }

  std::vector<std::pair<std::wstring, const RegValue*>> Values() const {
    return m_file.ValuesOf(m_root, m_path);
  }

  // The values of `subKey` under this key, from the same reading of the
  // file; none when it is missing or not a valid path.
  std::vector<std::pair<std::wstring, const RegValue*>>
  SubkeyValues(std::wstring_view subKey) const {
    const auto path = RegFile::NormalizePath(
        m_path.empty() ? std::wstring(subKey) : m_path + L"\\" + std::wstring(subKey));
    if (!path) return {};
    return m_file.ValuesOf(m_root, *path);
  }

private:
  RegKeySnapshot(RegFile file, ULONG_PTR root, std::wstring path)
      : m_file(std::move(file)), m_root(root), m_path(std::move(path)) {}

  RegFile m_file;
  ULONG_PTR m_root;
  std::wstring m_path;
};

} // namespace qx::platform
