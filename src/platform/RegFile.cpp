/*
 * Parses the bytes of a .reg text file into a set of existing keys and, for each key, a map of
 * named values; key paths and value names are case folded. Parse decodes the bytes to wide text,
 * splits it into lines, requires the header, then walks the lines in order. Section lines add or
 * delete keys through AddKey and DeleteKey and set the current section. Value lines under a valid
 * section go through ReadData into m_values. Later lines overwrite or erase what earlier ones
 * made. After parsing, HasKey, FindValue and ValuesOf only read.
 */
#include "platform/RegFile.h"

#include "platform/TextCodec.h"

#include <cwctype>
#include <vector>

namespace qx::platform {
namespace {

// Compared with the whole trimmed line, so any other text on the header line makes the file
// unreadable.
constexpr std::wstring_view Header = L"Windows Registry Editor Version 5.00";
constexpr DWORD REG_BINARY = 3;

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t';
}

// Besides blanks, it drops a leading U+FEFF and a trailing carriage return, so CRLF lines and a
// stray byte order mark in the text compare cleanly.
std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && (IsBlank(s.front()) || s.front() == 0xFEFF))
    s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == L'\r'))
    s.remove_suffix(1);
  return s;
}

// A UTF-16LE mark selects UTF-16LE for the rest of the bytes. Otherwise a UTF-8 mark is skipped if
// present and the bytes are read as UTF-8, so a UTF-16 file without its mark is read as UTF-8.
std::wstring Decode(std::string_view bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
    return FromUtf16Le(bytes.substr(2));
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return FromUtf8(bytes);
}

// Splits on '\n' only; Trim removes the '\r' of CRLF later. A final newline adds no empty line:
// "a\nb\n" gives "a" and "b". The views point into `text`, which must outlive them.
std::vector<std::wstring_view> SplitLines(std::wstring_view text) {
  std::vector<std::wstring_view> lines;
  while (!text.empty()) {
    const auto nl = text.find(L'\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::wstring_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// Reads a quoted text at the start of `s` (which starts with '"'), undoing
// the \\ and \" escapes; other backslashes stay as written. Moves `s` past
// the closing quote; null when there is none.
std::optional<std::wstring> ReadQuoted(std::wstring_view& s) {
  std::wstring out;
  // Index 0 is the opening quote, so the scan starts at 1.
  for (std::size_t i = 1; i < s.size(); ++i) {
    const wchar_t c = s[i];
    if (c == L'"') {
      s.remove_prefix(i + 1);
      return out;
    }
    if (c == L'\\' && i + 1 < s.size() && (s[i + 1] == L'\\' || s[i + 1] == L'"')) {
      out += s[++i];
      continue;
    }
    out += c;
  }
  return std::nullopt;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// 1 to `maxDigits` hex digits and nothing else.
std::optional<DWORD> ReadHexNumber(std::wstring_view s, std::size_t maxDigits) {
  // maxDigits bounds the value: 2 digits fit a byte and 8 fit a DWORD, so the shifts below never
  // lose bits.
  if (s.empty() || s.size() > maxDigits) return std::nullopt;
  DWORD value = 0;
  for (wchar_t c : s) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    // Each digit shifts in four bits: "0000000a" gives 10 and "ff" gives 255.
    value = (value << 4) | static_cast<DWORD>(d);
  }
  return value;
}

// "01,02,ff" (blanks allowed around the commas, an empty list allowed).
std::optional<std::string> ReadHexBytes(std::wstring_view s) {
  std::string out;
  s = Trim(s);
  // An empty or blank list is a valid zero-length value, not an error.
  if (s.empty()) return out;
  while (true) {
    const auto comma = s.find(L',');
    // Each item is trimmed and must be one or two hex digits. An empty item, as in "01,,02" or
    // after a trailing comma, makes the whole list unreadable.
    const auto byte = ReadHexNumber(Trim(s.substr(0, comma)), 2);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
    if (comma == std::wstring_view::npos) return out;
    s.remove_prefix(comma + 1);
  }
}

// Least significant byte first, so 10 becomes the bytes 0a 00 00 00.
std::string DwordBytes(DWORD v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// The data after '=': a value, or null for a deletion ("-") and for data
// that cannot be read (told apart by `deleted`).
std::optional<RegValue> ReadData(std::wstring_view s, bool& deleted) {
  deleted = false;
  s = Trim(s);
  if (s == L"-") {
    deleted = true;
    return std::nullopt;
  }
  if (!s.empty() && s.front() == L'"') {
    auto text = ReadQuoted(s);
    // A missing closing quote, or anything but blanks after it, makes the value unreadable.
    if (!text || !Trim(s).empty()) return std::nullopt;
    return RegValue{REG_SZ, ToUtf16LeZ(*text)};
  }
  const auto colon = s.find(L':');
  if (colon == std::wstring_view::npos) return std::nullopt;
  // The type word is case folded, so "DWORD:" and "Hex:" read like "dword:" and "hex:".
  const std::wstring kind = FoldCase(Trim(s.substr(0, colon)));
  const std::wstring_view rest = s.substr(colon + 1);
  if (kind == L"dword") {
    const auto v = ReadHexNumber(Trim(rest), 8);
    if (!v) return std::nullopt;
    return RegValue{REG_DWORD, DwordBytes(*v)};
  }
  DWORD type;
  if (kind == L"hex") {
    type = REG_BINARY;
  } else if (kind.size() > 5 && kind.starts_with(L"hex(") && kind.back() == L')') {
    // The number inside hex(...) is itself hex: hex(2) gives type 2. An empty "hex()" fails the
    // size check above.
    const auto t = ReadHexNumber(std::wstring_view(kind).substr(4, kind.size() - 5), 8);
    if (!t) return std::nullopt;
    type = *t;
  } else {
    return std::nullopt;
  }
  auto bytes = ReadHexBytes(rest);
  if (!bytes) return std::nullopt;
  return RegValue{type, std::move(*bytes)};
}

} // namespace

ULONG_PTR RegFile::RootFromName(std::wstring_view name) {
  struct RootName {
    std::wstring_view full, shortName;
    ULONG_PTR root;
  };
  // Long and short names both match after case folding, so HKCU and hkey_current_user give the
  // same root.
  static constexpr RootName Roots[] = {{L"hkey_classes_root", L"hkcr", 0x80000000u},
                                       {L"hkey_current_user", L"hkcu", 0x80000001u},
                                       {L"hkey_local_machine", L"hklm", 0x80000002u},
                                       {L"hkey_users", L"hku", 0x80000003u},
                                       {L"hkey_current_config", L"hkcc", 0x80000005u}};
  const std::wstring folded = FoldCase(name);
  for (const auto& r : Roots)
    if (folded == r.full || folded == r.shortName) return r.root;
  return 0;
}

std::optional<std::wstring> RegFile::NormalizePath(std::wstring_view path) {
  while (!path.empty() && path.back() == L'\\')
    path.remove_suffix(1);
  // A leading backslash or a doubled one means an empty component. Trailing backslashes were
  // already trimmed, so they are accepted.
  if (!path.empty() && path.front() == L'\\') return std::nullopt;
  if (path.find(L"\\\\") != std::wstring_view::npos) return std::nullopt;
  return FoldCase(path);
}

void RegFile::AddKey(const KeyId& key) {
  // A key brings its ancestors into being, as an import does.
  std::wstring path = key.second;
  // Walks up one component at a time. For a\b it inserts a\b, then a, then the empty path, and
  // stops only after the empty path is stored, so the root itself is recorded.
  while (true) {
    m_keys.insert({key.first, path});
    const auto slash = path.rfind(L'\\');
    if (path.empty()) break;
    path.erase(slash == std::wstring::npos ? 0 : slash);
  }
}

void RegFile::DeleteKey(const KeyId& key) {
  // Matches the key itself and everything below it. The boundary check keeps a delete of a\b from
  // removing a\bc. An empty path matches the whole root.
  auto inside = [&key](const KeyId& k) {
    if (k.first != key.first) return false;
    if (key.second.empty()) return true;
    return k.second == key.second ||
           (k.second.size() > key.second.size() && k.second.starts_with(key.second) &&
            k.second[key.second.size()] == L'\\');
  };
  std::erase_if(m_keys, inside);
  // The values of every removed key go too, so a later section with the same name starts empty.
  std::erase_if(m_values, [&](const auto& entry) { return inside(entry.first); });
}

std::optional<RegFile> RegFile::Parse(std::string_view bytes) {
  const std::wstring text = Decode(bytes);
  const std::vector<std::wstring_view> lines = SplitLines(text);

  std::size_t i = 0;
  while (i < lines.size() && Trim(lines[i]).empty())
    ++i;
  if (i == lines.size() || Trim(lines[i]) != Header) return std::nullopt;
  ++i;

  RegFile file;
  std::optional<KeyId> section; // null: values here belong nowhere
  for (; i < lines.size(); ++i) {
    std::wstring_view line = Trim(lines[i]);
    // A value may go on over lines that end with a backslash.
    std::wstring joined;
    // Section lines are never joined. Each later line that ends in a backslash is appended without
    // it, and the first line that does not ends the value.
    if (!line.empty() && line.back() == L'\\' && line.front() != L'[') {
      joined = line.substr(0, line.size() - 1);
      while (i + 1 < lines.size()) {
        const std::wstring_view next = Trim(lines[++i]);
        if (!next.empty() && next.back() == L'\\') {
          joined += next.substr(0, next.size() - 1);
        } else {
          joined += next;
          break;
        }
      }
      line = joined;
    }
    if (line.empty() || line.front() == L';') continue;

    if (line.front() == L'[') {
      // Any section line, even one that is skipped, ends the previous section. Values after a bad
      // section header are therefore dropped rather than landing in the earlier key.
      section.reset();
      if (line.back() != L']') continue;
      std::wstring_view name = line.substr(1, line.size() - 2);
      const bool remove = !name.empty() && name.front() == L'-';
      if (remove) name.remove_prefix(1);
      const auto slash = name.find(L'\\');
      const ULONG_PTR root = RootFromName(name.substr(0, slash));
      if (root == 0) continue;
      const auto path = NormalizePath(slash == std::wstring_view::npos ? std::wstring_view()
                                                                       : name.substr(slash + 1));
      if (!path) continue;
      if (remove) {
        file.DeleteKey({root, *path});
      } else {
        section = KeyId{root, *path};
        file.AddKey(*section);
      }
      continue;
    }

    if (!section) continue;
    std::wstring valueName;
    // "@" is the default value, stored under the empty name.
    if (line.front() == L'@') {
      line.remove_prefix(1);
    } else if (line.front() == L'"') {
      auto quoted = ReadQuoted(line);
      if (!quoted) continue;
      valueName = FoldCase(*quoted);
    } else {
      continue;
    }
    line = Trim(line);
    if (line.empty() || line.front() != L'=') continue;
    bool deleted = false;
    auto value = ReadData(line.substr(1), deleted);
    // operator[] creates the key's value map on first use, even when the line's data turns out
    // unreadable.
    auto& values = file.m_values[*section];
    // Deleting a missing name does nothing. Unreadable data leaves any earlier value of that name
    // in place.
    if (deleted)
      values.erase(valueName);
    else if (value)
      values[valueName] = std::move(*value);
  }
  return file;
}

bool RegFile::HasKey(ULONG_PTR root, const std::wstring& path) const {
  return path.empty() || m_keys.contains({root, path});
}

const RegValue* RegFile::FindValue(ULONG_PTR root, const std::wstring& path,
                                   std::wstring_view name) const {
  const auto key = m_values.find({root, path});
  if (key == m_values.end()) return nullptr;
  // Folded here because stored names were folded while parsing.
  const auto value = key->second.find(FoldCase(name));
  return value == key->second.end() ? nullptr : &value->second;
}

std::vector<std::pair<std::wstring, const RegValue*>>
RegFile::ValuesOf(ULONG_PTR root, const std::wstring& path) const {
  std::vector<std::pair<std::wstring, const RegValue*>> values;
  const auto key = m_values.find({root, path});
  if (key == m_values.end()) return values;
  for (const auto& [name, value] : key->second)
    values.emplace_back(name, &value);
  return values;
}

} // namespace qx::platform
