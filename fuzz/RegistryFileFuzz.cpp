// Binds the predefined roots to the input as a .reg file and reads back the
// keys and values that its lines name, through the registry functions.

#include <quorvex/platform/Registry.h>
#include <quorvex/platform/WinTypes.h>

#include "platform/TextCodec.h"

#include "FuzzTempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

// Caps the look-ups per input at 16 collected sections plus the fixed one, times at most 16
// collected value names plus the empty name.
constexpr std::size_t kMaxNames = 16;

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_regfile: %s\n", what);
  std::abort();
}

struct KeyClose {
  void operator()(HKEY key) const {
    // A close that reports failure on a key this code opened aborts the run.
    if (RegCloseKey(key) != ERROR_SUCCESS) Fail("RegCloseKey refused an open key");
  }
};
using KeyPtr = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyClose>;

struct SectionName {
  HKEY root;
  std::wstring path;
};

// The sections and value names that the lines seem to name, read loosely so
// that the look-ups below reach what the parser kept.
void CollectNames(std::string_view text, std::vector<SectionName>& sections,
                  std::vector<std::wstring>& values) {
  // Collection stops as soon as either list reaches kMaxNames.
  while (!text.empty() && sections.size() < kMaxNames && values.size() < kMaxNames) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      line = line.substr(1, line.size() - 2);
      const auto slash = line.find('\\');
      const std::string_view rootName = line.substr(0, slash);
      // Only the exact text HKEY_LOCAL_MACHINE selects that root, and anything else goes to the
      // current user. For example, "[HKEY_LOCAL_MACHINE\Software\X]" gives HKLM and "Software\X",
      // while "[Foo]" gives HKCU and an empty path.
      const HKEY root = rootName == "HKEY_LOCAL_MACHINE" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
      const std::string_view path =
          slash == std::string_view::npos ? std::string_view() : line.substr(slash + 1);
      sections.push_back({root, qx::platform::FromUtf8(path)});
    } else if (line.size() > 1 && line.front() == '"') {
      const auto close = line.find('"', 1);
      // With no closing quote, close is npos and the name runs to the line's end. For example,
      // "\"abc" gives abc.
      values.push_back(qx::platform::FromUtf8(line.substr(1, close - 1)));
    }
  }
  // The empty name asks for each key's default value.
  values.push_back(L"");
}

void CheckValue(HKEY key, const std::wstring& name) {
  DWORD type = 0xFFFF;
  DWORD size = 0;
  // A query with no buffer returns only the type and size. A missing value is not an error here.
  const LSTATUS probe = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (probe != ERROR_SUCCESS) return;
  if (type == REG_DWORD && size != 4) Fail("a REG_DWORD value is not 4 bytes");
  if (type == REG_SZ && (size < 2 || size % 2 != 0)) Fail("a REG_SZ value is not UTF-16 text");

  // The extra byte, preset to 0xAB, exposes any write past size.
  std::vector<BYTE> data(size + 1, 0xAB);
  if (size > 0) {
    // A buffer one byte short, e.g. 7 for an 8-byte value, must fail with ERROR_MORE_DATA, report
    // 8 and leave the data untouched.
    DWORD small = size - 1;
    if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr, data.data(), &small) !=
            ERROR_MORE_DATA ||
        small != size)
      Fail("a too small buffer is not refused with the size needed");
    if (data[0] != 0xAB) Fail("a too small buffer was written");
  }
  DWORD full = size;
  DWORD again = 0xFFFF;
  if (RegQueryValueExW(key, name.c_str(), nullptr, &again, data.data(), &full) != ERROR_SUCCESS)
    Fail("the value cannot be read into a buffer of its size");
  if (full != size || again != type) Fail("the value changed between two reads");
  if (data[size] != 0xAB) Fail("the value was written past its size");
  // The earlier check guarantees a REG_SZ size of at least 2, so both indices are in range.
  if (type == REG_SZ && (data[size - 1] != 0 || data[size - 2] != 0))
    Fail("a REG_SZ value lacks its terminator");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::TempDir& dir = fuzz::ProcessTempDir();
  // Each input overwrites the same file in the process's single folder.
  const std::wstring file = fuzz::Wide(dir.Write("input.reg", data, size));
  // Both roots read the same file, so sections under either root name are reachable.
  if (!QXBindRegistryFile(HKEY_CURRENT_USER, file.c_str()) ||
      !QXBindRegistryFile(HKEY_LOCAL_MACHINE, file.c_str()))
    Fail("a predefined root cannot be bound");

  std::vector<SectionName> sections;
  std::vector<std::wstring> values;
  CollectNames(std::string_view(reinterpret_cast<const char*>(data), size), sections, values);
  // This section is tried on every input, whatever the input names.
  sections.push_back({HKEY_CURRENT_USER, L"Software\\Vendor\\App"});

  for (const auto& section : sections) {
    HKEY raw = nullptr;
    if (RegOpenKeyExW(section.root, section.path.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) {
      // A failed open must leave the output handle null.
      if (raw != nullptr) Fail("a failed open handed out a key");
      continue;
    }
    KeyPtr key(raw);
    for (const auto& name : values)
      CheckValue(key.get(), name);
    HKEY rawSame = nullptr;
    // A null subkey reopens the same key. Both handles close at the end of the iteration, same
    // first.
    if (RegOpenKeyExW(key.get(), nullptr, 0, KEY_READ, &rawSame) != ERROR_SUCCESS)
      Fail("an open key cannot open itself");
    KeyPtr same(rawSame);
  }
  CheckValue(HKEY_CURRENT_USER, L"");

  // Called with nullptr for both roots after the checks. The results are not checked.
  QXBindRegistryFile(HKEY_CURRENT_USER, nullptr);
  QXBindRegistryFile(HKEY_LOCAL_MACHINE, nullptr);
  return 0;
}
