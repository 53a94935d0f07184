/*
 * Helpers for the location-service tests. They copy the process error list into Report values,
 * move documents between text and objects through files in a fresh temporary directory, and start
 * the suite's server with one known user before any test of a LocationServerTest suite runs.
 */
#include "XlsTestSupport.h"

#include <quorvex/utility/Tovek.h>

#include <fstream>
#include <sstream>

namespace xlstest {

// An absent error system gives an empty list rather than a crash; otherwise every entry is copied
// in list order.
std::vector<Report> Reports() {
  std::vector<Report> reports;
  auto* errors = Tovek::cErrorSystem::Instance();
  for (std::size_t i = 0; errors && i < errors->Count(); ++i)
    reports.push_back({errors->Code(i), errors->Text(i)});
  return reports;
}

// Lets gtest print a Report in failure messages, with the wide text narrowed for the stream.
void PrintTo(const Report& report, std::ostream* out) {
  *out << "{" << report.code << ", \"" << Tovek::WStringToString(report.text.c_str()) << "\"}";
}

void ClearReports() {
  Tovek::ClearErrors();
}

// Gives null when the document cannot be created, the file cannot be loaded, or the parser flags
// an error, so callers can test the result alone.
DocumentPtr Parse(const std::string& text) {
  qx::test::TempDir dir;
  const std::string path = dir.File("doc.xml");
  std::ofstream(path, std::ios::binary) << text;
  DocumentPtr document(QXXmlDocument::Create());
  bool parseError = false;
  if (!document || !document->LoadFile(qx::test::Widen(path).c_str(), parseError, nullptr, false) ||
      parseError)
    return nullptr;
  return document;
}

std::string Saved(QXXmlDocument* document) {
  qx::test::TempDir dir;
  const std::string path = dir.File("saved.xml");
  // A marker string instead of bytes, so an exact-bytes comparison fails visibly instead of
  // matching an empty file.
  if (!document->SaveFile(qx::test::Widen(path).c_str())) return "(not saved)";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::wstring NameOf(QXXmlNode* node) {
  std::wstring name;
  if (node) node->GetName(name);
  return name;
}

std::wstring AttributeOf(QXXmlNode* node, const wchar_t* name) {
  // The tests compare against this marker for attributes that were never written.
  std::wstring value = L"(absent)";
  if (node) node->GetAttribute(name, value);
  return value;
}

// Runs once per suite, so every test of the suite shares this server and its user.
void LocationServerTest::SetUpTestSuite() {
  server = std::make_unique<qx::test::LocationServer>();
  server->AddUser("ann", "s3cret");
}

} // namespace xlstest
