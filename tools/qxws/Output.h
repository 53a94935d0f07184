/*
 * Writes standard output lines: Say prints a wide text narrowed, and Heading prints a blank line
 * then "== TITLE".
 */
#pragma once

#include <quorvex/utility/Tovek.h>

#include <cstdio>
#include <string>

namespace qxws {

inline void Say(const std::wstring& text) {
  std::printf("%s\n", Tovek::WStringToString(text.c_str()).c_str());
}
inline void Heading(const char* text) {
  std::printf("\n== %s\n", text);
}

} // namespace qxws
