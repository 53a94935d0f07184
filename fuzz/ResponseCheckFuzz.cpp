// The response check on any body under any content type: a loopback server
// in this process answers GetDocument with the input, whose first line is the
// Content-Type (none when empty) and the rest the body. Whatever comes back
// is a document or false with at most one report, and no temporary file
// stays behind.

#include <quorvex/transport/WebCommunicate.h>
#include <quorvex/utility/Tovek.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include "FuzzTempDir.h"
#include "LoopbackWeb.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_responsecheck: %s\n", what);
  std::abort();
}

// A service exception is any document whose root is named ServiceException.
bool Validator(QXXmlDocument* document, bool& accessDenied) {
  QXXmlNode* raw = nullptr;
  if (!document->GetDocumentElement(raw)) return false;
  std::unique_ptr<QXXmlNode> root(raw);
  std::wstring name;
  root->GetName(name);
  if (name != L"ServiceException") return false;
  std::wstring code;
  accessDenied = root->GetAttribute(L"code", code) && code == L"AccessDenied";
  return true;
}

std::size_t ReportCount() {
  Tovek::cErrorSystem* errors = Tovek::cErrorSystem::Instance();
  return errors ? errors->Count() : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::LoopbackWeb fixture(L"/svc");
  const fuzz::TempDir& dir = fuzz::ProcessTempDir();
  static const int setTmpdir = setenv("TMPDIR", dir.File("").c_str(), 1);
  (void)setTmpdir;

  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string type(newline == std::string_view::npos ? input : input.substr(0, newline));
  const std::string_view body =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  std::string answer = fuzz::Answer200(type, body);
  fixture.server.SetAnswer(std::move(answer));

  fixture.web->SetResponseValidator(size % 2 ? &Validator : nullptr);
  Tovek::ClearErrors();
  QXXmlDocument* raw = nullptr;
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  const bool ok = fixture.web->GetDocument(L"?fuzz=1", raw, nullptr, &status);
  std::unique_ptr<QXXmlDocument> document(raw);
  if (ok != (document != nullptr)) Fail("the result and the document disagree");
  if (ok && status != WebCommunicate::RequestSucceeded) Fail("a document without success");
  if (ReportCount() > 1) Fail("more than one report");
  if (!ok && status == WebCommunicate::RequestSucceeded && ReportCount() == 0 && size % 2 == 0)
    Fail("a refused answer without a report");
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("")))
    if (entry.path().extension() == ".xml") Fail("a temporary file stayed behind");
  Tovek::ClearErrors();
  return 0;
}
