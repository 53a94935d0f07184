// Location-service answers of any content: as a document, read for a SOAP
// fault, version information and the XLS element (directly and through a
// reader); and served by a loopback server as the payload-constraints
// document that PayloadConstraints fetches and reads.

#include <quorvex/transport/WebCommunicate.h>
#include <quorvex/utility/Tovek.h>
#include <quorvex/xls/ConstraintList.h>
#include <quorvex/xls/OrvantaXmlUtil.h>
#include <quorvex/xml/XmlReader.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include "FuzzTempDir.h"
#include "LoopbackWeb.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

// The namespace ReadDocument creates its XmlReader with.
constexpr wchar_t kSoapEnvelope[] = L"http://schemas.xmlsoap.org/soap/envelope/";

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_xlsresponse: %s\n", what);
  std::abort();
}

// Held in a function static, so the loopback server, its web client and the util are built once
// per process. The constructor aborts if the util cannot be created.
struct Fixture {
  fuzz::LoopbackWeb loopback{L"/xls"};
  std::unique_ptr<OrvantaXmlUtil> util{OrvantaXmlUtil::Create()};
  Fixture() {
    if (!util) Fail("OrvantaXmlUtil::Create gave null");
  }
};

// The results of the fault, version and reader calls are ignored. Only GetXLSElement's element is
// checked.
void ReadDocument(QXXmlDocument& document, OrvantaXmlUtil& util) {
  bool authenticationFailed = false;
  OrvantaXmlUtil::isSoapFault(&document, authenticationFailed);
  OrvantaXmlUtil::VersionInfo version{};
  OrvantaXmlUtil::ServiceType service{};
  OrvantaXmlUtil::VersionInfoResponse(&document, version, service);
  QXXmlNode* xls = nullptr;
  // Success must come with an element, which this code then deletes.
  if (util.GetXLSElement(&document, &xls)) {
    if (!xls) Fail("GetXLSElement succeeded without an element");
    delete xls;
  }
  // The reader may not be created, and then the reader step is skipped.
  std::unique_ptr<XmlReader> reader(XmlReader::Create(&document, kSoapEnvelope));
  if (reader) OrvantaXmlUtil::GetXLSNode(reader.get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  const fuzz::TempDir& dir = fuzz::ProcessTempDir();
  // Runs only once, through the static's initialiser, so TMPDIR points into the fuzzing directory
  // for the rest of the process.
  static const int setTmpdir = setenv("TMPDIR", dir.File("").c_str(), 1);
  (void)setTmpdir;
  // Reports are cleared before and after each input, so none carry over to the next.
  Tovek::ClearErrors();

  const std::wstring input = fuzz::Wide(dir.Write("input.xml", data, size));
  std::unique_ptr<QXXmlDocument> document(QXXmlDocument::Create());
  if (!document) Fail("Create gave null");
  bool parseError = false;
  // The document steps run only on a file that loads without a parse error.
  if (document->LoadFile(input.c_str(), parseError, nullptr, false) && !parseError) {
    document->SetProperty(L"SelectionLanguage", L"XPath");
    ReadDocument(*document, *fixture.util);
  }

  // The same raw bytes are also served by the loopback server as a text/xml body, whether or not
  // they parsed.
  fixture.loopback.server.SetAnswer(
      fuzz::Answer200("text/xml", std::string_view(reinterpret_cast<const char*>(data), size)));
  ConstraintList* raw = nullptr;
  OrvantaXmlUtil::PayloadConstraints(fixture.loopback.web.get(), raw);
  // PayloadConstraints may leave raw null; when it does not, the list is owned from here on.
  std::unique_ptr<ConstraintList> constraints(raw);
  // MaximumResponses is read only from a list that is not empty.
  if (constraints && !constraints->IsEmpty()) {
    std::wstring value;
    constraints->GetValue(L"MaximumResponses", value);
  }
  Tovek::ClearErrors();
  return 0;
}
