/*
 * Tests the module error list through WebServiceClientFactory. SetModuleError files a report.
 * ReportErrors passes each report's composed text to a callback and keeps the list, while
 * RetrieveErrors with true hands the reports over and empties it. ClearErrors empties it outright.
 * CollectText gathers texts into a function-local vector that the fixture clears along with the
 * list before each test.
 */
#include "frame/ErrorMessages.h"
#include "frame/ModuleErrors.h"

#include "Reports.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::wstring>& Texts() {
  static std::vector<std::wstring> texts;
  return texts;
}
// A null text is stored as "(null)", so a missing text would show up in the comparisons.
void CollectText(const wchar_t* text) {
  Texts().push_back(text ? text : L"(null)");
}

class ErrorCollectionTest : public ::testing::Test {
protected:
  void SetUp() override {
    WebServiceClientFactory::ClearErrors();
    Texts().clear();
  }
  void TearDown() override { WebServiceClientFactory::ClearErrors(); }
};

} // namespace

TEST_F(ErrorCollectionTest, EmptyListCallsNothing) {
  EXPECT_FALSE(WebServiceClientFactory::ReportErrors(CollectText));
  EXPECT_TRUE(Texts().empty());
  // The retrieved reports collect across calls, so they are cleared here to count only this
  // call's.
  RetrievedReports().clear();
  EXPECT_FALSE(WebServiceClientFactory::RetrieveErrors(CollectReport, true));
  EXPECT_TRUE(RetrievedReports().empty());
}

TEST_F(ErrorCollectionTest, ReportHandsOverTextsAndKeepsThem) {
  SetModuleError(4, 9, qx::msg::AccessDenied, nullptr, nullptr);
  SetModuleError(4, 3, qx::msg::HttpStatus, L"503", nullptr);
  EXPECT_TRUE(WebServiceClientFactory::ReportErrors(CollectText));
  EXPECT_EQ(Texts(),
            (std::vector<std::wstring>{
                L"Access denied.",
                L"An error occurred connecting to the server.  HTTP status code is 503."}));
  EXPECT_TRUE(WebServiceClientFactory::ReportErrors(CollectText)) << "reading does not clear";
  // Reporting a second time passes the same two texts again, which makes four in all.
  EXPECT_EQ(Texts().size(), 4u);
}

TEST_F(ErrorCollectionTest, RetrieveWithFlagTakesTheReports) {
  SetModuleError(4, 11, qx::msg::OperationCanceled, nullptr, nullptr);
  RetrievedReports().clear();
  EXPECT_TRUE(WebServiceClientFactory::RetrieveErrors(CollectReport, true));
  ASSERT_EQ(RetrievedReports().size(), 1u);
  EXPECT_EQ(RetrievedReports()[0].code, 11);
  // The first retrieval took the only report, so the list is now empty.
  EXPECT_FALSE(WebServiceClientFactory::RetrieveErrors(CollectReport, false));
}

TEST_F(ErrorCollectionTest, ClearEmptiesTheList) {
  SetModuleError(4, 7, qx::msg::DuplicateServer, nullptr, nullptr);
  WebServiceClientFactory::ClearErrors();
  EXPECT_FALSE(WebServiceClientFactory::ReportErrors(CollectText));
  EXPECT_TRUE(Texts().empty());
}

// With a null callback, both calls only answer whether reports exist; retrieving with true then
// leaves the list at one report.
TEST_F(ErrorCollectionTest, NullCallbackOnlyAnswersWhetherThereAreErrors) {
  EXPECT_FALSE(WebServiceClientFactory::ReportErrors(nullptr));
  SetModuleError(4, 9, qx::msg::AccessDenied, nullptr, nullptr);
  EXPECT_TRUE(WebServiceClientFactory::ReportErrors(nullptr));
  EXPECT_TRUE(WebServiceClientFactory::RetrieveErrors(nullptr, true));
  EXPECT_EQ(Reports().size(), 1u);
}
