#pragma once

// Ordering of wide texts by their UTF-16 code units, case-sensitively, a
// shorter text first when it is the start of the longer.
//
// wchar_t holds whole code points here, so plain wchar_t order differs from
// UTF-16 order in one place: a supplementary character (two surrogate units,
// 0xD800..0xDBFF first) sorts before U+E000..U+FFFF in UTF-16. Each character
// is therefore compared through its UTF-16 units. A value that is not a code
// point (above U+10FFFF) counts as one unit of that value, after all others.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

namespace utf16_detail {

// Walks a wide text unit by unit as UTF-16 would store it.
class UnitReader {
public:
  explicit UnitReader(std::wstring_view text) : m_text(text) {}

  bool AtEnd() const { return m_pendingLow == 0 && m_index == m_text.size(); }

  std::uint32_t Next() {
    if (m_pendingLow != 0) {
      const std::uint32_t unit = m_pendingLow;
      m_pendingLow = 0;
      return unit;
    }
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): a wchar_t code point, not a char
    const auto c = static_cast<std::uint32_t>(m_text[m_index++]);
    if (c < 0x10000 || c > 0x10FFFF) return c;
    const std::uint32_t v = c - 0x10000;
    m_pendingLow = 0xDC00 + (v & 0x3FF);
    return 0xD800 + (v >> 10);
  }

private:
  std::wstring_view m_text;
  std::size_t m_index = 0;
  std::uint32_t m_pendingLow = 0;
};

} // namespace utf16_detail

// <0, 0 or >0 as `a` orders before, equal to or after `b` in UTF-16.
inline int CompareUtf16(std::wstring_view a, std::wstring_view b) {
  // Characters that are equal, or both below the surrogate range, compare as
  // plain values; only a differing pair needs the unit walk.
  std::size_t i = 0;
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  while (i < common && a[i] == b[i])
    ++i;
  if (i == common) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  utf16_detail::UnitReader ra(a.substr(i));
  utf16_detail::UnitReader rb(b.substr(i));
  while (!ra.AtEnd() && !rb.AtEnd()) {
    const std::uint32_t ua = ra.Next();
    const std::uint32_t ub = rb.Next();
    if (ua != ub) return ua < ub ? -1 : 1;
  }
  if (ra.AtEnd() && rb.AtEnd()) return 0;
  return ra.AtEnd() ? -1 : 1;
}

// Comparator for ordered containers keyed by wide strings; transparent, so
// look-ups take a std::wstring_view or const wchar_t* without a copy.
struct Utf16Less {
  using is_transparent = void;

  bool operator()(std::wstring_view a, std::wstring_view b) const { return CompareUtf16(a, b) < 0; }
};

} // namespace qx
