#pragma once

// How a step of an exchange fails, and the code-4 report of the transport.

#include <quorvex/platform/WinTypes.h>

#include <string>

class CException;

namespace qx::transport {

// A step that failed with an internet, Win32 or file error code.
struct CodeFailure {
  DWORD code;
};

[[noreturn]] inline void FailWithCode(DWORD code) {
  throw CodeFailure{code};
}

// A step that failed for a reason of the library's own, reported in these
// words as the transport's code-4 report.
struct TextFailure {
  std::wstring text;
};

// The text of a platform exception, as GetErrorMessage gives it into a buffer
// of 1024 characters.
std::wstring ExceptionText(const CException& e);

// Files "The following error was issued while attempting to access the
// server (^1): ^0" with `text` and the URL as shown to users.
void ReportServerAccess(const std::wstring& text, const wchar_t* url);

// The URL with the password of its user information left out and secret
// query values hidden, for reports.
std::wstring ShownUrl(const wchar_t* url);

} // namespace qx::transport
