/*
 * Looks up the fixed English text of a Win32 or internet error code in two sorted constant tables.
 * Both tables are checked at compile time for strictly ascending codes, which is what lets Find
 * use a binary search. Each public lookup passes its table and the code to Find and gets back the
 * stored text or null. The returned pointers refer to wide string literals, so callers may keep
 * them for the life of the program and must not free them. No state is shared between calls, and
 * no call order is needed.
 */
#include "platform/MessageTable.h"

#include <algorithm>
#include <iterator>

namespace qx::platform {
namespace {

// A plain aggregate, so the tables below can be constexpr arrays that need no run-time
// initialization.
struct Entry {
  // The search key. Within a table each code appears at most once, which Ascending enforces.
  DWORD code;
  // Points at a string literal, so the text lives for the whole program and is never freed.
  const wchar_t* text;
};

// Ascending by code.
constexpr Entry Win32Messages[] = {
    {0, L"The operation completed successfully.\r\n"},
    {1, L"Incorrect function.\r\n"},
    {2, L"The system cannot find the file specified.\r\n"},
    {3, L"The system cannot find the path specified.\r\n"},
    {4, L"The system cannot open the file.\r\n"},
    {5, L"Access is denied.\r\n"},
    {6, L"The handle is invalid.\r\n"},
    {8, L"Not enough memory resources are available to process this command.\r\n"},
    {13, L"The data is invalid.\r\n"},
    {14, L"Not enough memory resources are available to complete this operation.\r\n"},
    {15, L"The system cannot find the drive specified.\r\n"},
    {17, L"The system cannot move the file to a different disk drive.\r\n"},
    {18, L"There are no more files.\r\n"},
    {19, L"The media is write protected.\r\n"},
    {31, L"A device attached to the system is not functioning.\r\n"},
    {32, L"The process cannot access the file because it is being used by another process.\r\n"},
    {33, L"The process cannot access the file because another process has locked a portion of "
         L"the file.\r\n"},
    {38, L"Reached the end of the file.\r\n"},
    {50, L"The request is not supported.\r\n"},
    {80, L"The file exists.\r\n"},
    {86, L"The specified network password is not correct.\r\n"},
    {87, L"The parameter is incorrect.\r\n"},
    {109, L"The pipe has been ended.\r\n"},
    {112, L"There is not enough space on the disk.\r\n"},
    {122, L"The data area passed to a system call is too small.\r\n"},
    {123, L"The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {126, L"The specified module could not be found.\r\n"},
    {131, L"An attempt was made to move the file pointer before the beginning of the file.\r\n"},
    {145, L"The directory is not empty.\r\n"},
    {161, L"The specified path is invalid.\r\n"},
    {183, L"Cannot create a file when that file already exists.\r\n"},
    {206, L"The filename or extension is too long.\r\n"},
    {234, L"More data is available.\r\n"},
    {259, L"No more data is available.\r\n"},
    {267, L"The directory name is invalid.\r\n"},
    {317, L"The system cannot find message text for message number 0x%1 in the message file for "
          L"%2.\r\n"},
    {1009, L"The configuration registry database is corrupt.\r\n"},
    {1113, L"No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {1117, L"The request could not be performed because of an I/O device error.\r\n"},
    {1223, L"The operation was canceled by the user.\r\n"},
    {1813, L"The specified resource type cannot be found in the image file.\r\n"},
    {1921, L"The name of the file cannot be resolved by the system.\r\n"},
};

// Ascending by code. Most internet texts carry no final full stop.
constexpr Entry InternetMessages[] = {
    {12001, L"No more handles could be generated at this time.\r\n"},
    {12002, L"The operation timed out\r\n"},
    {12003, L"The server refused the request.\r\n"},
    {12004, L"An internal error occurred.\r\n"},
    {12005, L"The URL is invalid.\r\n"},
    {12006, L"The URL scheme could not be recognized or is not supported.\r\n"},
    {12007, L"The server name or address could not be resolved\r\n"},
    {12008, L"A protocol with the required capabilities was not found.\r\n"},
    {12009, L"The option is invalid.\r\n"},
    {12010, L"The length is incorrect for the option type.\r\n"},
    {12011, L"The option value cannot be set.\r\n"},
    {12012, L"Internet support is being shut down or unloaded.\r\n"},
    {12013, L"The user name was not allowed\r\n"},
    {12014, L"The password was not allowed\r\n"},
    {12015, L"The login request was denied\r\n"},
    {12016, L"The requested operation is invalid.\r\n"},
    {12017, L"The operation was canceled, usually because the handle on which the request was "
            L"operating was closed before the operation completed.\r\n"},
    {12018, L"The type of handle supplied is incorrect for this operation.\r\n"},
    {12019, L"The requested operation cannot be carried out because the handle supplied is not "
            L"in the correct state.\r\n"},
    {12020, L"The request cannot be made via a proxy.\r\n"},
    {12021, L"A required registry value could not be located.\r\n"},
    {12022, L"A required registry value was located but is an incorrect type or has an invalid "
            L"value.\r\n"},
    {12023, L"Direct network access cannot be made at this time.\r\n"},
    {12024, L"An asynchronous request could not be made because a zero context value was "
            L"supplied.\r\n"},
    {12025, L"An asynchronous request could not be made because a callback function has not "
            L"been set.\r\n"},
    {12026, L"The required operation could not be completed because one or more requests are "
            L"pending.\r\n"},
    {12027, L"The format of the request is invalid.\r\n"},
    {12028, L"The requested item could not be located.\r\n"},
    {12029, L"A connection with the server could not be established\r\n"},
    {12030, L"The connection with the server was terminated abnormally\r\n"},
    {12031, L"The connection with the server was reset\r\n"},
    {12032, L"The request must be resent\r\n"},
    {12033, L"The request to the proxy was invalid.\r\n"},
    {12034, L"A user interface or other blocking operation has been requested.\r\n"},
    {12036, L"The request failed because the handle already exists.\r\n"},
    {12037, L"The date in the certificate is invalid or has expired\r\n"},
    {12038, L"The host name in the certificate is invalid or does not match\r\n"},
    {12039, L"A redirect request will change a non-secure to a secure connection\r\n"},
    {12040, L"A redirect request will change a secure to a non-secure connection\r\n"},
    {12041, L"Mixed secure and non-secure connections\r\n"},
    {12042, L"Changing to non-secure post\r\n"},
    {12043, L"Data is being posted on a non-secure connection\r\n"},
    {12044, L"The server is requesting client authentication.\r\n"},
    {12045, L"The certificate authority is invalid or incorrect\r\n"},
    {12046, L"Client authentication has not been correctly installed\r\n"},
    {12047, L"An error has occurred in an internet asynchronous thread. You may need to "
            L"restart\r\n"},
    {12048, L"The protocol scheme has changed during a redirect operation\r\n"},
    {12049, L"There are operations awaiting retry\r\n"},
    {12050, L"The operation must be retried\r\n"},
    {12051, L"There are no new cache containers\r\n"},
    {12052, L"A security zone check indicates the operation must be retried\r\n"},
    {12110, L"The requested operation cannot be made on the FTP session handle because an "
            L"operation is already in progress\r\n"},
    {12111, L"The FTP operation was not completed because the session was aborted\r\n"},
    {12150, L"The requested header was not found\r\n"},
    {12151, L"The server does not support the requested protocol level\r\n"},
    {12152, L"The server returned an invalid or unrecognized response\r\n"},
    {12153, L"The supplied HTTP header is invalid\r\n"},
    {12154, L"The request for a HTTP header is invalid\r\n"},
    {12155, L"The HTTP header already exists\r\n"},
    {12156, L"The HTTP redirect request failed\r\n"},
    {12157, L"An error occurred in the secure channel support\r\n"},
    {12158, L"The file could not be written to the cache\r\n"},
    {12159, L"The TCP/IP protocol is not installed properly\r\n"},
    {12160, L"The HTTP request was not redirected\r\n"},
    {12161, L"A cookie from the server must be confirmed by the user\r\n"},
    {12162, L"A cookie from the server has been declined acceptance\r\n"},
    {12163, L"The Internet connection has been lost\r\n"},
    {12164, L"The website or server indicated is unreachable\r\n"},
    {12165, L"The designated proxy server cannot be reached\r\n"},
    {12166, L"There was an error in the automatic configuration script\r\n"},
    {12167, L"The automatic configuration script could not be downloaded\r\n"},
    {12168, L"The redirection requires user confirmation\r\n"},
    {12169, L"The SSL certificate is invalid\r\n"},
    {12170, L"The SSL certificate was revoked\r\n"},
    {12171, L"The function failed due to a security check\r\n"},
    {12172, L"Initialization of the internet API has not occurred\r\n"},
    {12174, L"The login attempt failed. The data returned from the server is displayed\r\n"},
    {12175, L"Content decoding has failed\r\n"},
};

// Checks that codes strictly increase, which rules out misordered rows and duplicates alike. For
// codes 1, 2, 2 it returns false at i = 2, because 2 >= 2. A one-row table passes, since the loop
// body never runs.
template <std::size_t N> constexpr bool Ascending(const Entry (&table)[N]) {
  // Each adjacent pair is compared once, starting from the second row.
  for (std::size_t i = 1; i < N; ++i)
    if (table[i - 1].code >= table[i].code) return false;
  return true;
}
// A row added out of order stops the build here. Otherwise Find would silently miss codes, since
// lower_bound gives no reliable answer on an unsorted range.
static_assert(Ascending(Win32Messages) && Ascending(InternetMessages));

// Binary search for an exact code. It returns null for any code without a row, including codes
// that fall between rows.
template <std::size_t N> const wchar_t* Find(const Entry (&table)[N], DWORD code) {
  // The comparator takes the element first and the searched code second, as lower_bound requires.
  // It yields the first row whose code is not below `code`. For code 7 in the Win32 table, that is
  // the row for 8.
  const auto it = std::lower_bound(std::begin(table), std::end(table), code,
                                   [](const Entry& e, DWORD c) { return e.code < c; });
  // lower_bound only finds the insertion point, so the code must still match exactly. For 7 the
  // row found holds 8, so the result is null. For a code past the last row, such as 2000, the
  // iterator is end and is never dereferenced.
  return it != std::end(table) && it->code == code ? it->text : nullptr;
}

} // namespace

// Accepts any DWORD. Codes without a row, such as 7, give null rather than a generic text.
const wchar_t* Win32MessageText(DWORD code) {
  // Win32 codes go straight to the search, with no range check.
  return Find(Win32Messages, code);
}

// The same lookup against the internet table, but limited to the internet code range first.
const wchar_t* InternetMessageText(DWORD code) {
  // Codes outside INTERNET_ERROR_BASE to ERROR_INTERNET_LAST, both ends included, return null
  // before any search, so a row outside that range could never be found.
  if (code < INTERNET_ERROR_BASE || code > ERROR_INTERNET_LAST) return nullptr;
  // Inside the range, gaps such as 12035 still give null.
  return Find(InternetMessages, code);
}

} // namespace qx::platform
