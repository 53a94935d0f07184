// The demo: builds a location-service style request document, saves and
// reloads it, reads it back through namespace prefixes, shows that a hostile
// document cannot read local files, and shows how a host collects the
// library's error reports and reads its registry switches.

#include "Commands.h"
#include "Output.h"
#include "SampleService.h"
#include "WebDemo.h"

#include <quorvex/WebServiceUtil.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace qxws {
namespace {

const wchar_t* const kXlsUri = L"http://www.opengis.net/xls";

// Every object the library hands back in this file is wrapped in this, so it is deleted on every
// return path.
template <class T> using Owned = std::unique_ptr<T>;

// Asks for a temporary name with the prefix "qxws" and gives it the XML file extension.
std::wstring TempXmlPath() {
  wchar_t path[MAX_PATH] = {};
  Tovek::tempname(path, L"qxws");
  Tovek::make_extension(path, Tovek::file_extension(Tovek::FILETYPE_XML));
  return path;
}

// A geocoding request laid down by the location-service helper: envelope,
// header with the client's credentials, request and its parameters.
bool BuildRequest(const std::wstring& path) {
  // Each step returns false on failure and stops there, so SaveFile runs only for a fully built
  // request.
  Owned<OrvantaXmlUtil> util(OrvantaXmlUtil::Create());
  Owned<QXXmlDocument> doc(QXXmlDocument::Create());
  if (!util || !doc) return false;
  QXXmlNode* xlsRaw = nullptr;
  if (!util->CreateRequestEnvelope(doc.get(), &xlsRaw)) return false;
  // Each out-node is wrapped right after the call that produced it succeeded, so it is freed on
  // every later early return.
  Owned<QXXmlNode> xls(xlsRaw);
  QXXmlNode* parametersRaw = nullptr;
  if (!util->AddRequestHeader(doc.get(), xls.get(), L"demo-client", L"demo-password") ||
      !util->AddRequest(doc.get(), xls.get(), L"GeocodeRequest", L"GeocodeRequestType", kXlsUri, 25,
                        &parametersRaw))
    return false;
  Owned<QXXmlNode> parameters(parametersRaw);
  // The element is created in the xls namespace with the "xls" prefix and appended under the
  // request's parameter node; ReadRequest later finds it through the same namespace map.
  Owned<QXXmlNode> distance(
      util->GetNameSpaceMap()->CreateElement(doc.get(), L"MaximumDistance", kXlsUri, L"xls"));
  if (!distance || !distance->SetTextNumber(12.5) || !parameters->AppendChild(distance.get()))
    return false;
  return doc->SaveFile(path.c_str());
}

// A saved line with the value of its clientPassword attribute hidden.
std::string WithoutPassword(std::string line) {
  // Only the first clientPassword attribute in a line is masked; a value with no closing quote is
  // left unchanged.
  const std::string attribute = "clientPassword=\"";
  const auto start = line.find(attribute);
  if (start == std::string::npos) return line;
  const auto valueStart = start + attribute.size();
  const auto valueEnd = line.find('"', valueStart);
  if (valueEnd != std::string::npos) line.replace(valueStart, valueEnd - valueStart, "********");
  return line;
}

void ReadRequest(const std::wstring& path) {
  Owned<QXXmlDocument> doc(QXXmlDocument::Create());
  bool parseError = false;
  // LoadFile can return true yet set parseError, so both are checked before the document is used.
  if (!doc || !doc->LoadFile(path.c_str(), parseError, nullptr, false) || parseError) {
    Say(L"  could not reload the request");
    return;
  }
  Owned<OrvantaXmlUtil> util(OrvantaXmlUtil::Create());
  QXXmlNode* xlsRaw = nullptr;
  if (!util || !util->GetXLSElement(doc.get(), &xlsRaw)) {
    Say(L"  XLS element not found");
    return;
  }
  Owned<QXXmlNode> xls(xlsRaw);
  NameSpaceMap* map = util->GetNameSpaceMap();
  QXXmlNode* requestRaw = nullptr;
  // The path is built with QualifyName, so it uses whatever prefix the namespace map holds for
  // kXlsUri rather than a fixed one.
  if (!xls->SelectSingleNode(map->QualifyName(L"_Body", kXlsUri).c_str(), requestRaw)) {
    Say(L"  request element not found");
    return;
  }
  Owned<QXXmlNode> request(requestRaw);
  std::wstring name, method;
  double maxResponses = 0;
  request->GetName(name);
  request->GetAttribute(L"methodName", method);
  // maxResponses starts at 0 and is printed truncated to an int.
  request->GetAttributeTypedB(L"maximumResponses", &maxResponses);
  Say(L"  element " + name + L", method " + method + L", maximum responses " +
      std::to_wstring(static_cast<int>(maxResponses)));
  QXXmlNode* distanceRaw = nullptr;
  // A relative path of two qualified steps below the request element: the request parameters, then
  // MaximumDistance.
  const std::wstring distancePath = map->QualifyName(L"_RequestParameters", kXlsUri) + L"/" +
                                    map->QualifyName(L"MaximumDistance", kXlsUri);
  if (request->SelectSingleNode(distancePath.c_str(), distanceRaw)) {
    Owned<QXXmlNode> distance(distanceRaw);
    std::wstring text;
    distance->GetText(text);
    Say(L"  maximum distance as stored: " + text);
  }
  QXXmlNode* rootRaw = nullptr;
  if (!doc->GetDocumentElement(rootRaw)) return;
  Owned<QXXmlNode> root(rootRaw);
  QXXmlNodeList* attributesRaw = nullptr;
  // Lists the attributes of the document element, where the envelope's namespace declarations
  // appear.
  if (root->GetAttributes(attributesRaw)) {
    Owned<QXXmlNodeList> attributes(attributesRaw);
    Say(L"  declarations on the envelope:");
    QXXmlNode* attributeRaw = nullptr;
    // Each attribute node is freed at the end of its iteration before the next one is fetched.
    while (attributes->NextNode(attributeRaw)) {
      Owned<QXXmlNode> attribute(attributeRaw);
      std::wstring attributeName, value;
      attribute->GetName(attributeName);
      attribute->GetText(value);
      Say(L"    " + attributeName + L" = " + value);
    }
  }
}

// Writes a small file holding "top secret" and a document whose DOCTYPE declares an external
// entity naming that file. It then loads the document and prints one of three outcomes: the file's
// text appeared, the document loaded without it, or it did not load.
void ShowHostileDocument(const std::wstring& secretPath, const std::wstring& hostilePath) {
  {
    std::ofstream secret(Tovek::WStringToString(secretPath.c_str()));
    secret << "top secret";
  }
  {
    std::ofstream hostile(Tovek::WStringToString(hostilePath.c_str()));
    hostile << "<?xml version='1.0'?>\n<!DOCTYPE r [<!ENTITY x SYSTEM 'file://"
            << Tovek::WStringToString(secretPath.c_str()) << "'>]>\n<r>&x;</r>\n";
  }
  Owned<QXXmlDocument> doc(QXXmlDocument::Create());
  bool parseError = false;
  const bool loaded = doc && doc->LoadFile(hostilePath.c_str(), parseError, nullptr, false);
  std::wstring text;
  QXXmlNode* rootRaw = nullptr;
  if (loaded && !parseError && doc->GetDocumentElement(rootRaw)) {
    Owned<QXXmlNode> root(rootRaw);
    root->GetText(text);
  }
  // The root text is searched for "secret" because the file holds "top secret"; any other text
  // shows the entity was not filled from the file.
  if (text.find(L"secret") != std::wstring::npos)
    Say(L"  WARNING: the document read a local file");
  else if (loaded && !parseError)
    Say(L"  loaded without the external entity; text is \"" + text + L"\"");
  else
    Say(L"  refused to load");
}

void PrintReport(const wchar_t* text) {
  Say(std::wstring(L"  report: ") + text);
}

// Clears first, so a true result from ReportErrors means leftover reports. It then files one error
// whose text has the placeholders ^0 and ^1, passes two arguments for them, prints it through
// PrintReport, and clears again so nothing carries into later output.
void ShowErrorReports() {
  WebServiceClientFactory::ClearErrors();
  Say(WebServiceClientFactory::ReportErrors(PrintReport) ? L"  unexpected reports"
                                                         : L"  no reports yet");
  // A host library component files a report the way the host does.
  const GUID hostSource = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  Tovek::SetError(Tovek::ErrorLevelError, L"Layer ^0 could not be drawn: ^1", hostSource, 42,
                  L"Roads", L"no connection");
  WebServiceClientFactory::ReportErrors(PrintReport);
  WebServiceClientFactory::ClearErrors();
}

// Writes a registry-export text file, binds it for HKEY_CURRENT_USER, points the library's key at
// the demo subkey, and prints KeepTempFiles for four kinds. Only the WMS and WFS switches have
// values in the file.
void ShowTempFileSwitches(const std::wstring& regPath) {
  {
    std::ofstream reg(Tovek::WStringToString(regPath.c_str()));
    reg << "Windows Registry Editor Version 5.00\n\n"
           "[HKEY_CURRENT_USER\\Software\\QxwsDemo]\n"
           "\"PreserveWMSTempFiles\"=dword:00000001\n"
           "\"PreserveWFSTempFiles\"=dword:00000000\n";
  }
  QXBindRegistryFile(HKEY_CURRENT_USER, regPath.c_str());
  SetZelRegKey(HKEY_CURRENT_USER, L"Software\\QxwsDemo");
  const struct {
    tagTypeTempFile kind;
    const wchar_t* name;
  } kinds[] = {{TempFileWFS, L"WFS"},
               {TempFileWMS, L"WMS"},
               {TempFileRouting, L"routing"},
               {TempFileGeocode, L"geocoding"}};
  for (const auto& k : kinds)
    Say(std::wstring(L"  keep ") + k.name + L" temporary files: " +
        (KeepTempFiles(k.kind) ? L"yes" : L"no"));
  // Issued only after all four reads, so each of them runs while the file is bound.
  QXBindRegistryFile(HKEY_CURRENT_USER, nullptr);
}

} // namespace

int RunDemo(int, char**) {
  // The work folder goes under $TMPDIR, or /tmp when it is unset. mkdtemp replaces the XXXXXX in
  // place, so workTemplate holds the real path afterwards.
  const char* tmpdir = std::getenv("TMPDIR");
  std::string workTemplate = tmpdir ? tmpdir : "/tmp";
  workTemplate += "/qxws-demo-XXXXXX";
  if (!mkdtemp(workTemplate.data())) {
    std::perror("qxws: cannot make a work folder");
    return 1;
  }
  const std::wstring workDir = Tovek::StringToWString(workTemplate.c_str());

  // The web part runs against a local sample service that is stopped before the XML part, whatever
  // its result; a web failure only changes the final message and exit code.
  SampleService service;
  if (!service.Start()) {
    std::puts("qxws: cannot start the sample service on 127.0.0.1");
    return 1;
  }
  std::printf("A sample map service listens on http://127.0.0.1:%u/\n", service.Port());
  const bool webOk = RunWebDemo(service.Port(), workDir);
  service.Stop();

  // The four temporary files are named up front so that a single loop at the end can remove them
  // all.
  const std::wstring requestPath = TempXmlPath();
  const std::wstring secretPath = TempXmlPath();
  const std::wstring hostilePath = TempXmlPath();
  const std::wstring regPath = TempXmlPath();

  Heading("Build a geocoding request in a SOAP envelope and save it");
  // This is the only step after the web part that ends the demo early; the later sections report
  // problems and carry on.
  if (!BuildRequest(requestPath)) {
    Say(L"  could not build the request");
    return 1;
  }
  std::ifstream saved(Tovek::WStringToString(requestPath.c_str()));
  std::string line;
  // Each saved line is echoed with the password value masked.
  while (std::getline(saved, line))
    std::printf("  | %s\n", WithoutPassword(line).c_str());

  Heading("Reload it and find its XLS element");
  ReadRequest(requestPath);

  Heading("Load a hostile document that names a local file as an entity");
  ShowHostileDocument(secretPath, hostilePath);

  Heading("Collect error reports the way a host does");
  ShowErrorReports();

  Heading("Read the host's temporary-file switches from its registry");
  ShowTempFileSwitches(regPath);

  // The files are removed first, because rmdir only removes an empty folder.
  for (const auto& p : {requestPath, secretPath, hostilePath, regPath})
    Tovek::remove2(p.c_str());
  rmdir(workTemplate.c_str());
  std::puts(webOk ? "\nDone." : "\nDone, but the web part failed.");
  return webOk ? 0 : 1;
}

} // namespace qxws
