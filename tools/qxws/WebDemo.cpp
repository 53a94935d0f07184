/*
 * Runs a scripted demonstration against a server on the local host at `port`. It writes a WMS
 * server list with three entries into workDir, then reopens it and fetches capabilities from the
 * default entry to print its layers. It then writes an axis-order table and queries it. Next it
 * fetches from the entry that needs a login, using a prompt handler that answers with the stored
 * credentials. Finally it fetches from a broken entry and from an address where no server is
 * reached, to show the library's error reports. Library objects are held in Released, which calls
 * Release, or in Owned, which deletes them.
 */
#include "WebDemo.h"

#include "Output.h"
#include "Secret.h"

#include <quorvex/WebServiceUtil.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace qxws {
namespace {

const wchar_t* const kWmsUri = L"http://www.opengis.net/wms";

// For library objects that are given up through Release rather than delete.
struct Releaser {
  template <class T> void operator()(T* object) const { object->Release(); }
};
template <class T> using Released = std::unique_ptr<T, Releaser>;
template <class T> using Owned = std::unique_ptr<T>;

std::string Narrow(const std::wstring& text) {
  return Tovek::WStringToString(text.c_str());
}

void PrintFile(const std::wstring& path) {
  // A file that cannot be opened prints nothing.
  std::ifstream in(Narrow(path));
  std::string line;
  while (std::getline(in, line))
    std::printf("  | %s\n", line.c_str());
}

void PrintReport(const wchar_t* text) {
  std::wstring shown(text);
  // Trailing CR and LF are stripped so that the report ends where its text does.
  while (!shown.empty() && (shown.back() == L'\n' || shown.back() == L'\r'))
    shown.pop_back();
  Say(L"  report: " + shown);
}

// Stands in for the host's password dialog: answers with the credentials of
// the server record that the host is using.
struct PromptAnswers {
  std::string user;
  Secret password;
};

// Cancels any prompt that is not a credentials prompt. Each answer must fit its buffer together
// with the terminator. For example, with userNameSize 5, "demo" (4 bytes) fits, but "admin" (5
// bytes) cancels the prompt.
int AnswerPrompt(QXPrompt* prompt, void* userData) {
  const auto* answers = static_cast<const PromptAnswers*>(userData);
  if (prompt->kind != QXPromptCredentials) return QXPromptCancel;
  QXCredentialPrompt& c = prompt->credentials;
  std::printf("  the server %s asks for %s credentials (realm \"%s\"); answering as %s\n", c.server,
              c.scheme, c.realm, answers->user.c_str());
  if (answers->user.size() >= c.userNameSize || answers->password.size() >= c.passwordSize)
    return QXPromptCancel;
  // Copying size() + 1 bytes takes the terminator too; the size check above left room for it.
  std::memcpy(c.userName, answers->user.c_str(), answers->user.size() + 1);
  std::memcpy(c.password, answers->password.c_str(), answers->password.size() + 1);
  return QXPromptAccept;
}

// Creates the list file and adds three entries under the same base URL; only /secure carries a
// user and password. It makes /wms the default and saves the list. Any failing step returns false.
bool KeepServerList(const std::wstring& listPath, unsigned short port) {
  Released<WebServerList> list(
      WebServerList::Create(listPath.c_str(), L"WMSServers", false, false));
  if (!list) return false;
  const std::wstring base = L"http://127.0.0.1:" + std::to_wstring(port);
  const WebTimeouts timeouts{10, 10, 30};
  const PixelLimits limits{4096, 4096};
  const bool added =
      list->AddWMSServer((base + L"/wms").c_str(), L"Demo map service", nullptr, nullptr, &timeouts,
                         limits, 1, nullptr) &&
      list->AddWMSServer((base + L"/secure").c_str(), L"Demo map service with a login", L"demo",
                         L"demo-pass", &timeouts, limits, 1, nullptr) &&
      list->AddWMSServer((base + L"/broken").c_str(), L"A service behind a broken gateway", nullptr,
                         nullptr, &timeouts, limits, 1, nullptr);
  if (!added) return false;
  WebServerInfo* rawDefault = nullptr;
  if (!list->GetServer(&rawDefault, (base + L"/wms").c_str(), nullptr)) return false;
  // Taken over only after GetServer succeeds, so that a failed lookup releases nothing.
  Released<WebServerInfo> defaultServer(rawDefault);
  return list->SetDefaultServer(defaultServer.get()) && list->Save();
}

void ReadLayers(QXXmlDocument* capabilities) {
  // Walks into Capability and its top Layer, then selects the Layer elements beneath it.
  Owned<XmlReader> reader(XmlReader::Create(capabilities, kWmsUri));
  if (!reader || !reader->MoveToChild(L"Capability", kWmsUri, nullptr) ||
      !reader->MoveToChild(L"Layer", kWmsUri, nullptr)) {
    Say(L"  the capabilities hold no layers");
    return;
  }
  QXXmlNodeList* rawLayers = nullptr;
  if (!reader->SelectNodes(L"Layer", kWmsUri, rawLayers)) return;
  Owned<QXXmlNodeList> layers(rawLayers);
  while (reader->MoveToNextNode(layers.get(), nullptr)) {
    std::wstring name, crs;
    // Starts false, so it stays false unless the attribute read sets it. A missing Name or CRS
    // leaves an empty string.
    bool queryable = false;
    reader->GetAttributeTypedA(L"queryable", &queryable);
    if (reader->MoveToChild(L"Name", kWmsUri, nullptr)) {
      reader->GetText(name);
      // Each MoveToChild that succeeds is paired with MoveToParent, so the CRS lookup starts from
      // the same node as the Name lookup did.
      reader->MoveToParent();
    }
    if (reader->MoveToChild(L"CRS", kWmsUri, nullptr)) {
      reader->GetText(crs);
      reader->MoveToParent();
    }
    Say(L"  layer " + name + L" in " + crs + (queryable ? L", queryable" : L""));
    reader->MoveToParent();
  }
}

void ShowAxisOrder(const std::wstring& axisPath) {
  {
    std::ofstream axis(Narrow(axisPath));
    axis << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<CSYSInfo version=\"1.0\">\n"
            "  <EPSG-4326 axis1=\"north\"/>\n"
            "  <EPSG-3857 axis1=\"east\"/>\n"
            "</CSYSInfo>\n";
  }
  CSYSInfo* raw = nullptr;
  if (!CSYSInfo::Create(raw, axisPath.c_str())) return;
  Released<CSYSInfo> info(raw);
  for (const wchar_t* code : {L"4326", L"3857"})
    Say(std::wstring(L"  EPSG:") + code + L" lists " +
        (info->IsFirstAxisNorthSouth(L"EPSG", code) ? L"latitude first" : L"easting first"));
}

// Callers take ownership of `response` only when this returns true.
bool FetchFromServer(WebServerInfo* server, const wchar_t* query, QXXmlDocument*& response) {
  Released<WebCommunicate> channel(WebCommunicate::Create(server->GetServerUrl(), nullptr, true));
  if (!channel) return false;
  const WebTimeouts defaults{30, 30, 60};
  channel->ApplyTimeouts(defaults, *server->GetTimeouts());
  // Starts as RequestFailed in case GetDocument leaves it unset.
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  const bool ok = channel->GetDocument(query, response, nullptr, &status);
  const wchar_t* names[] = {L"succeeded", L"canceled", L"access denied", L"failed"};
  // The query is appended directly to the server URL.
  Say(std::wstring(L"  GET ") + server->GetServerUrl() + query);
  Say(std::wstring(L"    ") + (ok ? L"document received" : L"no document") + L"; exchange " +
      names[status] + L", content type " + channel->GetContentType());
  return ok;
}

} // namespace

bool RunWebDemo(unsigned short port, const std::wstring& workDir) {
  const std::wstring listPath = workDir + L"/wms-servers.xml";
  const std::wstring axisPath = workDir + L"/axis.xml";
  const wchar_t* const query = L"?SERVICE=WMS&REQUEST=GetCapabilities";

  Heading("Keep the host's list of map servers (passwords are stored encrypted)");
  if (!KeepServerList(listPath, port)) {
    Say(L"  could not write the server list");
    return false;
  }
  PrintFile(listPath);

  Heading("Reopen the list and fetch capabilities from its default server");
  // Reopening reads the saved file back, so the default server found here is the one the save
  // kept.
  Released<WebServerList> list(
      WebServerList::Create(listPath.c_str(), L"WMSServers", false, false));
  WebServerInfo* rawServer = nullptr;
  if (!list || !list->GetDefaultServer(&rawServer)) {
    Say(L"  the list has no default server");
    return false;
  }
  Released<WebServerInfo> server(rawServer);
  Say(std::wstring(L"  default server: ") + server->GetDescription());
  QXXmlDocument* rawDocument = nullptr;
  if (FetchFromServer(server.get(), query, rawDocument)) {
    Owned<QXXmlDocument> capabilities(rawDocument);
    ReadLayers(capabilities.get());
  }

  Heading("Ask the axis table which coordinate systems list latitude first");
  ShowAxisOrder(axisPath);

  Heading("A server that asks for a password: the host's prompt handler answers");
  WebServerInfo* rawSecure = nullptr;
  const std::wstring secureUrl = L"http://127.0.0.1:" + std::to_wstring(port) + L"/secure";
  if (list->GetServer(&rawSecure, secureUrl.c_str(), L"demo")) {
    Released<WebServerInfo> secure(rawSecure);
    // The handler receives a pointer to this local struct. It is removed again before the struct
    // goes out of scope.
    PromptAnswers answers{Narrow(secure->GetUserID()), NarrowSecret(secure->GetPassword())};
    QXSetPromptHandler(AnswerPrompt, &answers);
    QXXmlDocument* rawSecured = nullptr;
    if (FetchFromServer(secure.get(), query, rawSecured)) {
      Owned<QXXmlDocument> secured(rawSecured);
      Say(L"  the document came back after the login");
    }
    QXSetPromptHandler(nullptr, nullptr);
  }

  Heading("A gateway that answers with an HTML page: the host reads the reports");
  // Cleared first so that ReportErrors lists only what this fetch produced.
  WebServiceClientFactory::ClearErrors();
  WebServerInfo* rawBroken = nullptr;
  const std::wstring brokenUrl = L"http://127.0.0.1:" + std::to_wstring(port) + L"/broken";
  if (list->GetServer(&rawBroken, brokenUrl.c_str(), nullptr)) {
    Released<WebServerInfo> broken(rawBroken);
    QXXmlDocument* rawNothing = nullptr;
    // A document that arrives anyway is deleted straight away.
    if (FetchFromServer(broken.get(), query, rawNothing)) delete rawNothing;
  }
  // Each stored report is handed to PrintReport, then the reports are cleared so the next section
  // starts with none.
  WebServiceClientFactory::ReportErrors(PrintReport);
  WebServiceClientFactory::ClearErrors();

  Heading("A server that is not there");
  Released<WebCommunicate> nowhere(
      WebCommunicate::Create(L"http://127.0.0.1:9/wms", nullptr, true));
  if (nowhere) {
    QXXmlDocument* rawNothing = nullptr;
    if (nowhere->GetDocument(query, rawNothing, nullptr, nullptr)) delete rawNothing;
  }
  WebServiceClientFactory::ReportErrors(PrintReport);
  WebServiceClientFactory::ClearErrors();

  // The work files are removed only on this path; the early returns above leave them in place.
  Tovek::remove2(listPath.c_str());
  Tovek::remove2(axisPath.c_str());
  return true;
}

} // namespace qxws
