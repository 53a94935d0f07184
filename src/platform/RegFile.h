#pragma once

// The contents of a registry file in the .reg text format:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Vendor\App]
//   "Name"=dword:0000000a
//   "Text"="a \"quoted\" C:\\path"
//   @="default value"
//   "Bytes"=hex:01,02,03
//
// The file is UTF-8 (a UTF-8 byte order mark is skipped) or UTF-16LE with its
// byte order mark. The header line is required. Key paths and value names
// compare without case. Later sections and values override earlier ones;
// "[-...]" sections and "Name"=- lines delete. Hex data may go on over
// lines that end with a backslash. A line that cannot be read is
// skipped, so one bad line costs only its own value.

#include <quorvex/platform/WinTypes.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx::platform {

struct RegValue {
  DWORD type = REG_NONE;
  // The data as the registry hands it out: 4 little-endian bytes for
  // REG_DWORD, UTF-16LE with its terminator for REG_SZ, raw bytes otherwise.
  std::string bytes;
};

class RegFile {
public:
  // Null when the bytes are not a registry file (no header line).
  static std::optional<RegFile> Parse(std::string_view bytes);

  // The root (HKEY_CURRENT_USER, ...) a section name stands for, 0 if none.
  static ULONG_PTR RootFromName(std::wstring_view name);
  // A subkey path in the form the look-ups take: case folded, backslashes
  // between non-empty components, none at either end. Null for a path with
  // a leading backslash or an empty component; trailing ones are dropped.
  static std::optional<std::wstring> NormalizePath(std::wstring_view path);

  // `path` in normalized form; the empty path is the root itself, which
  // exists as soon as the file does.
  bool HasKey(ULONG_PTR root, const std::wstring& path) const;
  // Null when the key or the value is missing; an empty or null name is the
  // default value.
  const RegValue* FindValue(ULONG_PTR root, const std::wstring& path, std::wstring_view name) const;
  // Every value of the key with its case-folded name; none when the key is
  // missing.
  std::vector<std::pair<std::wstring, const RegValue*>> ValuesOf(ULONG_PTR root,
                                                                 const std::wstring& path) const;

private:
  using KeyId = std::pair<ULONG_PTR, std::wstring>;
  void AddKey(const KeyId& key);
  void DeleteKey(const KeyId& key);

  std::set<KeyId> m_keys;
  std::map<KeyId, std::map<std::wstring, RegValue>> m_values;
};

} // namespace qx::platform
