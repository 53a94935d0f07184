/*
 * Turns each -H value into a header line ended by CR LF for the transport.
 */
#include "RequestHeaders.h"

#include <quorvex/utility/Tovek.h>

namespace qxws {

std::wstring HeaderText(const CommandLine& line) {
  std::wstring text;
  for (const auto& header : line.Values("--header")) {
    const auto colon = header.find(':');
    // A colon at position 0 leaves no name, and a CR or LF inside the value would start another
    // header.
    if (colon == std::string::npos || colon == 0 ||
        header.find_first_of("\r\n") != std::string::npos)
      throw UsageError("-H needs 'Name: value', not '" + header + "'");
    text += Tovek::StringToWString(header.c_str()) + L"\r\n";
  }
  return text;
}

} // namespace qxws
