// qxws xls version|constraints|auth|geocode URL: the location-services
// server through OrvantaXmlUtil, as a host talks to it.

#include "Address.h"
#include "CommandLine.h"
#include "Commands.h"
#include "Login.h"
#include "Prompts.h"
#include "Reports.h"
#include "RunSettings.h"
#include "Visible.h"

#include <quorvex/WebServiceUtil.h>

#include <cstdio>
#include <memory>
#include <string>

namespace qxws {
namespace {

// Namespace in which the geocoding request's elements are created and against which the answer's
// elements are named and read.
const wchar_t* const kXls = L"http://www.opengis.net/xls";

// Library objects here are given back with Release instead of delete, so Channel calls Release
// when it goes out of scope, on early returns and thrown usage errors too.
struct Releaser {
  template <class T> void operator()(T* object) const { object->Release(); }
};
using Channel = std::unique_ptr<WebCommunicate, Releaser>;

// Command-line text is narrow while the library takes and returns wide strings; these two convert
// at each boundary.
std::wstring Wide(const std::string& text) {
  return Tovek::StringToWString(text.c_str());
}
std::string Narrow(const std::wstring& text) {
  return Tovek::WStringToString(text.c_str());
}

struct Credentials {
  std::string user;
  Secret password;
};

// Without --user this yields nothing unless the action needs a login, but --password-file alone is
// always a usage error. With a user, the password comes from PasswordOf, which is handed the
// prompt "Password for NAME: ".
std::optional<Credentials> ReadCredentials(const CommandLine& line, bool required) {
  const auto user = line.Value("--user");
  if (!user) {
    if (line.Has("--password-file")) throw UsageError("--password-file needs --user");
    if (required) throw UsageError("--user NAME is needed");
    return std::nullopt;
  }
  return Credentials{*user, PasswordOf(line, *user, "Password for " + *user + ": ")};
}

// Asks for "?VersionInfo" relative to the channel's URL; the document is owned only once the call
// succeeds. Any service other than Route is printed as LocationUtility.
int Version(WebCommunicate& web) {
  QXXmlDocument* raw = nullptr;
  if (!web.GetDocument(L"?VersionInfo", raw, nullptr, nullptr))
    return Failed("no version information");
  std::unique_ptr<QXXmlDocument> document(raw);
  OrvantaXmlUtil::VersionInfo version{0, 0};
  OrvantaXmlUtil::ServiceType service = OrvantaXmlUtil::LocationUtility;
  if (!OrvantaXmlUtil::VersionInfoResponse(document.get(), version, service)) {
    std::fputs("qxws: the server does not name a known service at a major version above 3\n",
               stderr);
    return 1;
  }
  std::printf("%s %d.%d\n", service == OrvantaXmlUtil::Route ? "Route" : "LocationUtility",
              version.major, version.minor);
  return 0;
}

// Positional 0 is the action and 1 the URL, so names start at 2 and at least one is needed. The
// list is taken into ownership before ok is checked, so a list handed back with a failure is still
// freed.
int Constraints(WebCommunicate& web, const CommandLine& line) {
  if (line.Positional().size() < 3) throw UsageError("name the constraints to show");
  ConstraintList* raw = nullptr;
  const bool ok = OrvantaXmlUtil::PayloadConstraints(&web, raw);
  std::unique_ptr<ConstraintList> constraints(raw);
  if (!ok) return Failed("no payload constraints");
  int missing = 0;
  for (std::size_t i = 2; i < line.Positional().size(); ++i) {
    const std::string& id = line.Positional()[i];
    Constraint* constraint = nullptr;
    // A missing list counts every name as unpublished. For names a b c with b unpublished, a and c
    // print their values, "b: not published" is printed, and the exit code is 1.
    if (!constraints || !constraints->FindConstraint(Wide(id).c_str(), constraint)) {
      std::printf("%s: not published\n", id.c_str());
      ++missing;
      continue;
    }
    std::printf("%s = %s", VisibleLine(id).c_str(),
                VisibleLine(Narrow(constraint->GetValue())).c_str());
    // The description is printed only when its first character is not the terminator, that is,
    // when it is non-empty.
    if (*constraint->GetDescription())
      std::printf("  (%s)", VisibleLine(Narrow(constraint->GetDescription())).c_str());
    std::printf("\n");
  }
  return missing ? 1 : 0;
}

// Success and failure are told apart by the return value alone; the message names the user either
// way.
int Auth(WebCommunicate& web, const Credentials& c) {
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  if (!OrvantaXmlUtil::Authenticate(&web, Wide(c.user).c_str(), Widen(c.password).c_str(), &status))
    return Failed("the server did not accept " + c.user);
  std::printf("%s was accepted\n", c.user.c_str());
  return 0;
}

// Builds a geocoding request with OrvantaXmlUtil, posts it, and reads the
// addresses of the answer's XLS element.
int Geocode(WebCommunicate& web, const CommandLine& line, const Credentials& c) {
  // The address is positional 2; RunXls allows nothing after it.
  const std::string address = line.Required(2, "the ADDRESS to look up");
  std::unique_ptr<OrvantaXmlUtil> xls(OrvantaXmlUtil::Create());
  std::unique_ptr<QXXmlDocument> request(QXXmlDocument::Create());
  if (!xls || !request) return Failed("out of memory");
  QXXmlNode* rawXls = nullptr;
  QXXmlNode* rawParameters = nullptr;
  // Each step is joined with && so it runs only while the previous ones succeeded, and every raw
  // node is put into a unique_ptr right away so it is freed on any return.
  bool built = xls->CreateRequestEnvelope(request.get(), &rawXls);
  std::unique_ptr<QXXmlNode> xlsElement(rawXls);
  built = built &&
          xls->AddRequestHeader(request.get(), xlsElement.get(), Wide(c.user).c_str(),
                                Widen(c.password).c_str()) &&
          xls->AddRequest(request.get(), xlsElement.get(), L"Geocode", L"GeocodeRequestType", kXls,
                          5, &rawParameters);
  std::unique_ptr<QXXmlNode> parameters(rawParameters);
  std::unique_ptr<QXXmlNode> addressElement(request->CreateElementNS(L"xls:Address", kXls));
  std::unique_ptr<QXXmlNode> freeForm(request->CreateElementNS(L"xls:freeFormAddress", kXls));
  // parameters is dereferenced last, and only while built is still true, which means AddRequest
  // succeeded and filled it.
  built = built && addressElement && freeForm && freeForm->SetText(Wide(address).c_str()) &&
          addressElement->AppendChild(freeForm.get()) &&
          parameters->AppendChild(addressElement.get());
  if (!built) return Failed("cannot build the request");

  QXXmlDocument* rawAnswer = nullptr;
  if (!web.PostDocument(request.get(), rawAnswer, nullptr, nullptr)) return Failed("no answer");
  std::unique_ptr<QXXmlDocument> answer(rawAnswer);
  QXXmlNode* rawAnswerXls = nullptr;
  // The answer's XLS element is checked for and held only so that it is released; reading goes
  // through the XmlReader below.
  if (!xls->GetXLSElement(answer.get(), &rawAnswerXls))
    return Failed("no XLS element in the answer");
  std::unique_ptr<QXXmlNode> answerXls(rawAnswerXls);
  std::unique_ptr<XmlReader> reader(XmlReader::Create(answer.get(), kXls));
  if (!reader || !OrvantaXmlUtil::GetXLSNode(reader.get())) return Failed("cannot read the answer");
  // QualifyName gives the name under whatever prefix the reader maps to kXls, so the search
  // matches whichever prefix the answer uses; ".//" matches descendants at any depth.
  const std::wstring name = L".//" + reader->QualifyName(L"freeFormAddress", kXls);
  QXXmlNodeList* rawFound = nullptr;
  int count = 0;
  // A failed selection or a null list leaves count at 0 and ends in the error below.
  if (reader->SelectNodes(name.c_str(), nullptr, rawFound) && rawFound) {
    std::unique_ptr<QXXmlNodeList> found(rawFound);
    QXXmlNode* rawNode = nullptr;
    while (found->NextNode(rawNode)) {
      std::unique_ptr<QXXmlNode> node(rawNode);
      std::wstring text;
      // Nodes whose text cannot be read or is empty are skipped and not counted.
      if (!node->GetText(text) || text.empty()) continue;
      std::printf("%s\n", VisibleLine(Narrow(text)).c_str());
      ++count;
    }
  }
  // An answer that parses but yields no printable address still fails with exit code 1.
  if (count == 0) {
    std::fputs("qxws: the answer holds no address that can be read\n", stderr);
    return 1;
  }
  return 0;
}

} // namespace

// The action is checked before the URL is asked for, so a bad action is reported first. version
// and auth take only the action and URL, geocode one more word, and constraints any number of
// names. Credentials, and so any password prompt, are read before the channel is created.
int RunXls(const Words& words) {
  std::vector<OptionSpec> options = {
      {"--user", "-u", true}, {"--password-file", nullptr, true}, {"--timeouts", nullptr, true}};
  options.insert(options.end(), RunSettingsOptions().begin(), RunSettingsOptions().end());
  const CommandLine line(words, options);
  const std::string action = line.Required(0, "an action (version, constraints, auth, geocode)");
  if (action != "version" && action != "constraints" && action != "auth" && action != "geocode")
    throw UsageError("unknown action '" + action + "'");
  const std::string url = line.Required(1, "the service URL");
  CheckAddress(url, "http");
  ApplyRunSettings(line);
  if (action == "version" || action == "auth") line.AtMost(2);
  if (action == "geocode") line.AtMost(3);
  const auto credentials = ReadCredentials(line, action == "auth" || action == "geocode");
  ClearReports();
  Channel web(WebCommunicate::Create(Wide(url).c_str(), nullptr, true));
  if (!web) return Failed("cannot use the URL '" + url + "'");
  if (const auto t = line.Value("--timeouts")) {
    // --timeouts must give three numbers, passed to WebTimeouts in the order given.
    const auto n = ParseNumberList(*t, 3, "--timeouts");
    web->SetTimeouts(WebTimeouts{n[0], n[1], n[2]});
  }
  const Prompts prompts;
  int result = 0;
  if (action == "version") result = Version(*web);
  if (action == "constraints") result = Constraints(*web, line);
  // Dereferencing is sound because ReadCredentials was told auth and geocode require a user, so it
  // either returned a value or threw.
  if (action == "auth") result = Auth(*web, *credentials);
  if (action == "geocode") result = Geocode(*web, line, *credentials);
  return result;
}

} // namespace qxws
