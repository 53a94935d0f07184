#pragma once

// Conversions between the interface's wide texts and libxml2's UTF-8.

#include <libxml/xmlstring.h>

#include <string>

namespace qx::xmldoc {

// UTF-8 of a wide text. Fails (false) for a null text and for characters that
// XML 1.0 cannot carry (controls other than tab, line feed and carriage
// return, surrogates, U+FFFE, U+FFFF, values beyond U+10FFFF), so that nothing
// is stored that could not be written and read back.
bool ToXmlText(const wchar_t* text, std::string& utf8);
// UTF-8 of a file path; fails for a null text, surrogates and values beyond
// U+10FFFF.
bool ToUtf8Path(const wchar_t* path, std::string& utf8);
// Wide text of libxml2's UTF-8; a null text gives an empty one.
std::wstring ToWide(const xmlChar* utf8);

} // namespace qx::xmldoc
