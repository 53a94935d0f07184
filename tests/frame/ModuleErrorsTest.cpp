/*
 * Checks how the module files errors in the shared error list: message codes with their
 * placeholder arguments, system and internet codes turned into text, exceptions, and QXError
 * values. The fixture empties the list before and after each test. Each test then reads the list
 * through Reports(), which copies the entries oldest first and leaves them in place, so several
 * filings can be checked together. Where a filing function also stores a code in
 * qx::LastErrorCode, the tests check that value alongside the report.
 */
#include "frame/ModuleErrors.h"
#include "frame/ErrorMessages.h"

#include "Reports.h"

#include <quorvex/platform/Exceptions.h>
#include <quorvex/platform/LastError.h>

#include <gtest/gtest.h>

namespace {

// Source identifier that every report from this module must carry; SourceIdentifier compares it
// with qx::ModuleErrorSource, and each report check compares against it.
constexpr GUID ExpectedSource = {
    0xB8B77C54, 0xDBCB, 0x423E, {0x94, 0xED, 0x9B, 0x79, 0xD8, 0xBA, 0xAB, 0xAE}};

class ModuleErrorsTest : public ::testing::Test {
protected:
  // The error list is shared state that Reports() never empties, so clearing it on both sides
  // keeps one test's reports out of the next.
  void SetUp() override { WebServiceClientFactory::ClearErrors(); }
  void TearDown() override { WebServiceClientFactory::ClearErrors(); }
};

// The one report in the list, filed by this module at level 4 with code 1.
void ExpectOneSystemReport(const std::wstring& text) {
  const auto reports = Reports();
  // A failed ASSERT here returns only from this helper, so the caller's later checks still run.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].source == ExpectedSource);
  EXPECT_EQ(reports[0].code, 1);
  EXPECT_EQ(reports[0].level, 4u);
  // Code 1's template is just "^0", so the filed text is the first argument unchanged.
  EXPECT_EQ(reports[0].message, L"^0");
  EXPECT_EQ(reports[0].text, text);
}

} // namespace

TEST_F(ModuleErrorsTest, SourceIdentifier) {
  // Pins the module's source identifier so that a changed value fails here rather than in every
  // report check.
  EXPECT_TRUE(qx::ModuleErrorSource == ExpectedSource);
}

TEST_F(ModuleErrorsTest, EveryCodeFilesItsMessage) {
  // One row per message code in the table; the rows are filed in order, so row i must match report
  // i.
  const struct {
    int code;
    const wchar_t* message;
    const wchar_t* expectedMessage; // as the code table has it
    const wchar_t* arg0;
    const wchar_t* arg1;
    const wchar_t* text;
  } cases[] = {
      {1, qx::msg::SystemText, L"^0", L"Some text.", nullptr, L"Some text."},
      {2, qx::msg::InvalidArgument, L"Invalid argument passed to DLL function.", nullptr, nullptr,
       L"Invalid argument passed to DLL function."},
      {3, qx::msg::HttpStatus,
       L"An error occurred connecting to the server.  HTTP status code is ^0.", L"404", nullptr,
       L"An error occurred connecting to the server.  HTTP status code is 404."},
      {4, qx::msg::ServerAccess,
       L"The following error was issued while attempting to access the server (^1): ^0\n",
       L"The operation timed out\r\n", L"http://127.0.0.1:1/wms",
       L"The following error was issued while attempting to access the server "
       L"(http://127.0.0.1:1/wms): The operation timed out\r\n\n"},
      {5, qx::msg::HtmlResponse,
       L"The server returned HTML data rather than the requested format.\n^0\n", L"<html>x</html>",
       nullptr,
       L"The server returned HTML data rather than the requested format.\n<html>x</html>\n"},
      {6, qx::msg::UnknownResponse,
       L"The server returned data which was neither in the requested format nor a recognized "
       L"service exception:\n^0",
       L"abc", nullptr,
       L"The server returned data which was neither in the requested format nor a recognized "
       L"service exception:\nabc"},
      {7, qx::msg::DuplicateServer, L"The specified server is already in the list.", nullptr,
       nullptr, L"The specified server is already in the list."},
      {8, qx::msg::ForeignFormat,
       L"The server returned data in ^0 format rather than the requested format.", L"image/png",
       nullptr, L"The server returned data in image/png format rather than the requested format."},
      {9, qx::msg::AccessDenied, L"Access denied.", nullptr, nullptr, L"Access denied."},
      {10, qx::msg::AuthenticationFailed,
       L"The Orvanta server failed to authenticate the specified User ID and Password.", nullptr,
       nullptr, L"The Orvanta server failed to authenticate the specified User ID and Password."},
      {11, qx::msg::OperationCanceled, L"Operation canceled.", nullptr, nullptr,
       L"Operation canceled."},
  };
  for (const auto& c : cases) {
    // Checks the constant in ErrorMessages against the expected template first, so a changed table
    // entry fails with its code named.
    EXPECT_STREQ(c.message, c.expectedMessage) << "code " << c.code;
    // Files at level 4. ^0 takes arg0 and ^1 takes arg1; for code 4 the URL fills "(^1)" and the
    // timeout text, with its own "\r\n", fills "^0" ahead of the template's "\n".
    SetModuleError(4, c.code, c.message, c.arg0, c.arg1);
  }
  const auto reports = Reports();
  // One report per filing, with no merging of codes filed in a row.
  ASSERT_EQ(reports.size(), std::size(cases));
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_TRUE(reports[i].source == ExpectedSource) << i;
    EXPECT_EQ(reports[i].code, cases[i].code);
    EXPECT_EQ(reports[i].level, 4u);
    // The report keeps the unfilled template as its message and the filled string as its text.
    EXPECT_EQ(reports[i].message, cases[i].expectedMessage);
    EXPECT_EQ(reports[i].text, cases[i].text);
  }
}

TEST_F(ModuleErrorsTest, LevelIsPassedOnAndNullMessageFilesNothing) {
  // A null message files nothing, even when arguments are given.
  SetModuleError(4, 2, nullptr, L"a", L"b");
  EXPECT_TRUE(Reports().empty());
  // Level 2 is stored as given, not forced to 4.
  SetModuleError(2, 9, qx::msg::AccessDenied, nullptr, nullptr);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].level, 2u);
}

TEST_F(ModuleErrorsTest, SystemErrorFilesTheInternetOrSystemText) {
  const struct {
    DWORD code;
    const wchar_t* text;
  } cases[] = {
      {12007, L"The server name or address could not be resolved\r\n"},
      {5, L"Access is denied.\r\n"},
      {12002, L"The operation timed out\r\n"},
      {2, L"The system cannot find the file specified.\r\n"},
  };
  for (const auto& c : cases) {
    // Cleared on each pass so that ExpectOneSystemReport sees only this code's report.
    WebServiceClientFactory::ClearErrors();
    SetSystemError(c.code);
    EXPECT_EQ(qx::LastErrorCode, static_cast<int>(c.code));
    ExpectOneSystemReport(c.text);
    // FormatSystemText returns the same text that SetSystemError files.
    EXPECT_EQ(FormatSystemText(c.code), c.text);
  }
}

TEST_F(ModuleErrorsTest, CodeWithoutTextOnlyChangesLastErrorCode) {
  for (DWORD code : {9999u, 12035u, 12176u}) {
    // Reset to 0 so the check below proves that SetSystemError wrote the code.
    qx::LastErrorCode = 0;
    // These codes have no text, so the only effect is the stored code: no report, and
    // FormatSystemText returns an empty string.
    SetSystemError(code);
    EXPECT_EQ(qx::LastErrorCode, static_cast<int>(code));
    EXPECT_TRUE(Reports().empty()) << code;
    EXPECT_EQ(FormatSystemText(code), L"");
  }
}

TEST_F(ModuleErrorsTest, ExceptionErrorFilesTheExceptionsText) {
  // The thread's last error is 32 while the exception carries OS error 2; the stored code follows
  // the thread value and the text follows the exception.
  SetLastError(ERROR_SHARING_VIOLATION);
  CFileException file(CFileException::fileNotFound, 2, L"/x");
  SetExceptionError(&file);
  EXPECT_EQ(qx::LastErrorCode, 32);
  ExpectOneSystemReport(L"The system cannot find the file specified.\r\n");
}

TEST_F(ModuleErrorsTest, ExceptionErrorWithoutTextOrException) {
  SetLastError(ERROR_ACCESS_DENIED);
  // A null exception still copies the thread's last error (5) into LastErrorCode but files no
  // report.
  SetExceptionError(nullptr);
  EXPECT_EQ(qx::LastErrorCode, 5);
  CInternetException noText(12035);
  SetLastError(ERROR_DISK_FULL);
  // An exception with no text behaves the same way: the code becomes 112 and still nothing is
  // filed.
  SetExceptionError(&noText);
  EXPECT_EQ(qx::LastErrorCode, 112);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ModuleErrorsTest, ExceptionTextIsCutTo1023Characters) {
  // The 2000-character text goes beyond the limit, so only its first 1023 characters are filed.
  CInternetException extended(ERROR_INTERNET_EXTENDED_ERROR, 0, std::wstring(2000, L'r'));
  SetExceptionError(&extended);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].text, extended.GetErrorText().substr(0, 1023));
}

TEST_F(ModuleErrorsTest, QXErrorIsFiledWithItsFields) {
  // Filed at level 4 with the QXError's code; its argument fills ^0, so "500" goes into the HTTP
  // status template.
  SetQXError(Tovek::QXError(3, qx::msg::HttpStatus, L"500"));
  // A null argument is stored as a blank, which is not empty and so fills
  // its placeholder.
  SetQXError(Tovek::QXError(1, qx::msg::SystemText, nullptr));
  // An empty argument is passed as null.
  SetQXError(Tovek::QXError(8, qx::msg::ForeignFormat, L""));
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].code, 3);
  EXPECT_EQ(reports[0].level, 4u);
  EXPECT_EQ(reports[0].text,
            L"An error occurred connecting to the server.  HTTP status code is 500.");
  EXPECT_EQ(reports[1].code, 1);
  // The blank stored for the null argument becomes the whole text of code 1.
  EXPECT_EQ(reports[1].text, L" ");
  // The empty argument leaves ^0 empty, which gives the double space before "format".
  EXPECT_EQ(reports[2].text,
            L"The server returned data in  format rather than the requested format.");
  for (const auto& r : reports)
    EXPECT_TRUE(r.source == ExpectedSource);
}
