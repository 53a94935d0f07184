/*
 * Checks the emulated message tables behind FormatMessageW. It covers system texts for Win32
 * codes, internet texts from wininet.dll loaded as a data file, lookups through both sources,
 * unknown codes, and caller-supplied buffers. Format calls FormatMessageW with an allocated buffer
 * and frees it with LocalFree. It returns the text, or empty on failure, and can also hand back
 * the last error. It checks that the returned count equals the text's length.
 */
#include <quorvex/platform/LastError.h>
#include <quorvex/platform/SystemMessages.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

struct LocalFreeDeleter {
  // Releases the buffer that FormatMessageW allocated.
  void operator()(wchar_t* p) const { LocalFree(p); }
};

// FormatMessageW with an allocated buffer; the text, or empty when none, and
// the last error after the call.
std::wstring Format(DWORD flags, const void* source, DWORD code, DWORD* lastError = nullptr) {
  // Cleared so that the last error read after the call belongs to this call.
  SetLastError(0);
  wchar_t* raw = nullptr;
  const DWORD n =
      FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, source,
                     code, 0x400, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  // Takes ownership before either return, so the text is freed on both paths.
  std::unique_ptr<wchar_t, LocalFreeDeleter> text(raw);
  if (lastError) *lastError = GetLastError();
  if (n == 0) {
    // A failed call must not leave an allocated buffer behind.
    EXPECT_EQ(raw, nullptr);
    return {};
  }
  // The count returned excludes the terminator.
  EXPECT_EQ(std::wstring(raw).size(), n);
  return raw;
}

HMODULE Internet() {
  // Loaded as a data file, the module serves only as the source of the internet message table.
  return LoadLibraryExW(L"wininet.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

} // namespace

TEST(MessageTable, EveryCodeTheLibraryProducesHasAText) {
  const DWORD win32[] = {1,  2,  3,  4,   5,   6,   8,   13,  14,  15,  19,  32,  33,  38,
                         50, 80, 87, 109, 112, 122, 123, 131, 183, 206, 234, 259, 267, 1223};
  for (DWORD code : win32) {
    const std::wstring text = Format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code);
    // Each text has content before its trailing "\r\n".
    EXPECT_GT(text.size(), 2u) << code;
    EXPECT_TRUE(text.ends_with(L"\r\n")) << code;
  }
  const DWORD internet[] = {12001, 12002, 12003, 12004, 12005, 12006, 12007, 12013,
                            12014, 12015, 12017, 12029, 12030, 12031, 12032, 12037,
                            12038, 12044, 12045, 12150, 12152, 12156, 12157, 12175};
  for (DWORD code : internet) {
    const std::wstring text = Format(FORMAT_MESSAGE_FROM_HMODULE, Internet(), code);
    EXPECT_GT(text.size(), 2u) << code;
    EXPECT_TRUE(text.ends_with(L"\r\n")) << code;
  }
}

TEST(MessageTable, StandardTexts) {
  const struct {
    DWORD code;
    const wchar_t* text;
  } cases[] = {
      {2, L"The system cannot find the file specified.\r\n"},
      {5, L"Access is denied.\r\n"},
      {112, L"There is not enough space on the disk.\r\n"},
      {12002, L"The operation timed out\r\n"},
      {12007, L"The server name or address could not be resolved\r\n"},
      {12029, L"A connection with the server could not be established\r\n"},
      {12045, L"The certificate authority is invalid or incorrect\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SystemMessageText(c.code), c.text);
}

TEST(MessageTable, SystemSourceFindsWin32TextsOnly) {
  DWORD error = 0;
  // An internet code is unknown to the system source, and the miss is reported as
  // ERROR_MR_MID_NOT_FOUND.
  EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 12007, &error), L"");
  EXPECT_EQ(error, ERROR_MR_MID_NOT_FOUND);
  EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_HMODULE, Internet(), 5, &error), L"");
  EXPECT_EQ(error, ERROR_MR_MID_NOT_FOUND);
  // Both sources: the module first, then the system.
  const DWORD both = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM;
  // Code 5 is missing from the module, so the lookup falls through to the system.
  EXPECT_EQ(Format(both, Internet(), 5), L"Access is denied.\r\n");
  EXPECT_EQ(Format(both, Internet(), 12002), L"The operation timed out\r\n");
}

TEST(MessageTable, UnknownCodesHaveNoText) {
  // 0xFFFFFFFF probes the top of the DWORD range.
  for (DWORD code : {7u, 9999u, 12035u, 12176u, 0xFFFFFFFFu}) {
    DWORD error = 0;
    EXPECT_EQ(
        Format(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE, Internet(), code, &error),
        L"")
        << code;
    EXPECT_EQ(error, ERROR_MR_MID_NOT_FOUND) << code;
    // SystemMessageText gives an empty string for a code with no text.
    EXPECT_EQ(SystemMessageText(code), L"") << code;
  }
}

TEST(MessageTable, CallersBuffer) {
  wchar_t small[10];
  SetLastError(0);
  // A 10-character buffer cannot hold the 19 characters plus terminator, so the call returns 0 and
  // writes no partial text.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, small, 10, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  wchar_t exact[20]; // "Access is denied.\r\n" is 19 characters
  // 20 is the exact fit: 19 characters plus terminator, and the return counts the 19.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, exact, 20, nullptr), 19u);
  EXPECT_STREQ(exact, L"Access is denied.\r\n");
}

TEST(MessageTable, OnlyTheInternetModuleLoads) {
  EXPECT_NE(Internet(), nullptr);
  // Names are matched without regard to case, and the already loaded handle is returned.
  EXPECT_EQ(LoadLibraryExW(L"WinInet.DLL", nullptr, 0), Internet());
  SetLastError(0);
  // Other modules are refused with ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(LoadLibraryExW(L"kernel32.dll", nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  // A source that is not a message module has no message table.
  int notAModule = 0;
  DWORD error = 0;
  EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_HMODULE, &notAModule, 12002, &error), L"");
  // An address that is not a loaded module yields ERROR_RESOURCE_TYPE_NOT_FOUND rather than a
  // missing-message error.
  EXPECT_EQ(error, ERROR_RESOURCE_TYPE_NOT_FOUND);
}
