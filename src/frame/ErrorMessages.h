/*
 * Message templates for report codes, where each trailing number is the code a report carries. In
 * each template, "^0" and "^1" are replaced by the report's first and second arguments.
 */
#pragma once

// The message of every report code. "^0" and "^1" are filled with the
// report's arguments.
namespace qx::msg {
// Code 1 is the first argument alone. SetSystemError and SetExceptionError pass the system or
// exception text here.
inline constexpr const wchar_t* SystemText = L"^0";                                            // 1
inline constexpr const wchar_t* InvalidArgument = L"Invalid argument passed to DLL function."; // 2
inline constexpr const wchar_t* HttpStatus =
    L"An error occurred connecting to the server.  HTTP status code is ^0."; // 3
// "^1" comes before "^0" in this text. Arguments are filled by position, not by where they appear.
inline constexpr const wchar_t* ServerAccess =
    L"The following error was issued while attempting to access the server (^1): ^0\n"; // 4
// The template ends with a newline after the filled-in argument, as do codes 4 and 12.
inline constexpr const wchar_t* HtmlResponse =
    L"The server returned HTML data rather than the requested format.\n^0\n"; // 5
inline constexpr const wchar_t* UnknownResponse =
    L"The server returned data which was neither in the requested format nor a recognized "
    L"service exception:\n^0"; // 6
// Takes no arguments, so any passed are unused.
inline constexpr const wchar_t* DuplicateServer =
    L"The specified server is already in the list."; // 7
inline constexpr const wchar_t* ForeignFormat =
    L"The server returned data in ^0 format rather than the requested format."; // 8
inline constexpr const wchar_t* AccessDenied = L"Access denied.";               // 9
inline constexpr const wchar_t* AuthenticationFailed =
    L"The Orvanta server failed to authenticate the specified User ID and Password."; // 10
inline constexpr const wchar_t* OperationCanceled = L"Operation canceled.";           // 11
inline constexpr const wchar_t* ServiceException =
    L"The server returned a service exception rather than the requested format.\n^0\n"; // 12
} // namespace qx::msg
