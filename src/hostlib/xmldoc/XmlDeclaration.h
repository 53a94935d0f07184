#pragma once

// The data of the processing instruction "xml" that callers append to stand
// for the XML declaration: version='1.0' encoding='utf-8' standalone='yes'.

#include <string>

namespace qx::xmldoc {

struct XmlDeclaration {
  std::string version;
  std::string encoding; // as spelled; empty when not given
  int standalone = -1;  // 1 yes, 0 no, -1 not given
};

// Reads the pseudo-attributes. Only version 1.0 and UTF-8 (the encoding
// SaveFile writes) are accepted.
bool ParseXmlDeclaration(const std::string& data, XmlDeclaration& declaration);

} // namespace qx::xmldoc
