// qxws servers KIND FILE ACTION ...: a host's server list, kept with
// WebServerList. Passwords are stored encrypted and never shown.

#include "Address.h"
#include "CommandLine.h"
#include "Commands.h"
#include "ListKinds.h"
#include "LocalFiles.h"
#include "Login.h"
#include "Reports.h"
#include "Visible.h"

#include <quorvex/WebServiceUtil.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qxws {
namespace {

struct Releaser {
  template <class T> void operator()(T* object) const { object->Release(); }
};
using List = std::unique_ptr<WebServerList, Releaser>;
using Record = std::unique_ptr<WebServerInfo, Releaser>;

constexpr int kEncrypted = 1;

bool KnownTokenKind(const std::string& kind) {
  for (const char* known : {"oauth2-client", "oauth2-password", "form", "key-header", "key-query"})
    if (kind == known) return true;
  return false;
}

using Kind = ListKind;

// NOLINTNEXTLINE(cert-err58-cpp): a few small allocations at start; none fails in practice
const std::vector<OptionSpec> kOptions = {{"--root", nullptr, true},
                                          {"--description", "-d", true},
                                          {"--user", "-u", true},
                                          {"--password-file", nullptr, true},
                                          {"--timeouts", nullptr, true},
                                          {"--pixel-limits", nullptr, true},
                                          {"--token-url", nullptr, true},
                                          {"--token-kind", nullptr, true},
                                          {"--scope", nullptr, true},
                                          {"--client-id", nullptr, true},
                                          {"--wfs-version", nullptr, true},
                                          {"--geocode-service", nullptr, true},
                                          {"--service-name", nullptr, true},
                                          {"--override-coordinate-order", nullptr, false},
                                          {"--default", nullptr, false},
                                          {"--client-cert", nullptr, true}};

// The one geocoding service that keeps a name.
constexpr int kNamedGeocodeService = 2;

std::wstring Wide(const std::string& text) {
  return Tovek::StringToWString(text.c_str());
}
std::string Narrow(const wchar_t* text) {
  return Tovek::WStringToString(text ? text : L"");
}
// A field of the list file as it is printed: the file may come from anyone.
std::string Shown(const wchar_t* text) {
  return VisibleLine(Narrow(text));
}

// "2.0.0" as the list keeps it (200); a whole number as it is.
int ParseWfsVersion(const std::string& text) {
  int major = 0, minor = 0, patch = 0;
  char end = 0;
  if (text.find('.') != std::string::npos) {
    const int read = std::sscanf(text.c_str(), "%d.%d.%d%c", &major, &minor, &patch, &end);
    if ((read == 3 || (read == 2 && text.find('.') == text.rfind('.'))) && major >= 0 &&
        major <= 9 && minor >= 0 && minor <= 9 && patch >= 0 && patch <= 9)
      return major * 100 + minor * 10 + patch;
    throw UsageError("--wfs-version needs a version such as 1.1.0 or 2.0.0 (kept as 110, 200), "
                     "or the whole number itself, not '" +
                     text + "'");
  }
  return ParseNumber(text, "--wfs-version");
}

std::string WfsVersionText(int version) {
  if (version == 0) return "0 (not given)";
  if (version >= 100 && version <= 999)
    return std::to_string(version) + " (" + std::to_string(version / 100) + "." +
           std::to_string(version / 10 % 10) + "." + std::to_string(version % 10) + ")";
  return std::to_string(version);
}

std::string Number(int value) {
  return value < 0 ? "not set" : std::to_string(value);
}

std::string Key(const std::string& url, const std::optional<std::string>& user) {
  return user && !user->empty() ? url + " (user " + *user + ")" : url;
}

bool IsDefault(WebServerList& list, const WebServerInfo& server) {
  WebServerInfo* raw = nullptr;
  if (!list.GetDefaultServer(&raw)) return false;
  Record found(raw);
  return Narrow(found->GetServerUrl()) == Narrow(server.GetServerUrl()) &&
         Narrow(found->GetUserID()) == Narrow(server.GetUserID()) &&
         Narrow(found->GetDescription()) == Narrow(server.GetDescription());
}

int ListServers(WebServerList& list) {
  WebServerInfo* raw = nullptr;
  for (bool more = list.GetFirstServer(&raw); more; more = list.GetNextServer(&raw)) {
    Record server(raw);
    std::printf("%c %s  %s", IsDefault(list, *server) ? '*' : ' ',
                Shown(server->GetServerUrl()).c_str(), Shown(server->GetDescription()).c_str());
    if (*server->GetUserID()) std::printf("  (user %s)", Shown(server->GetUserID()).c_str());
    std::printf("\n");
  }
  return 0;
}

void Show(WebServerList& list, const WebServerInfo& s, const Kind& kind) {
  const WebTimeouts& t = *s.GetTimeouts();
  const PixelLimits& p = *s.GetPixelLimits();
  std::printf("URL:                       %s\n", Shown(s.GetServerUrl()).c_str());
  std::printf("Description:               %s\n", Shown(s.GetDescription()).c_str());
  std::printf("User:                      %s\n",
              *s.GetUserID() ? Shown(s.GetUserID()).c_str() : "none");
  std::printf("Password:                  %s\n", *s.GetPassword() ? "stored (encrypted)" : "none");
  std::printf("Token URL:                 %s\n",
              *s.GetTokenUrl() ? Shown(s.GetTokenUrl()).c_str() : "none");
  if (*QXGetServerTokenKind(&s) || *s.GetTokenUrl())
    std::printf("Token kind:                %s\n", *QXGetServerTokenKind(&s)
                                                       ? Shown(QXGetServerTokenKind(&s)).c_str()
                                                       : "form (the default with a token URL)");
  if (*QXGetServerTokenScope(&s))
    std::printf("Scope:                     %s\n", Shown(QXGetServerTokenScope(&s)).c_str());
  if (*QXGetServerTokenClientId(&s))
    std::printf("Client id:                 %s\n", Shown(QXGetServerTokenClientId(&s)).c_str());
  std::printf("Time-outs (s):             connect %s, send %s, receive %s\n",
              Number(t.Connect).c_str(), Number(t.Send).c_str(), Number(t.Receive).c_str());
  std::printf("Pixel limits:              width %s, height %s\n", Number(p.Width).c_str(),
              Number(p.Height).c_str());
  if (kind.geocodeFields) {
    std::printf("Geocode service:           %d\n", s.GetGeocodeService());
    if (s.GetGeocodeService() == 2)
      std::printf("Geocode service name:      %s\n", Shown(s.GetGeocodeServiceName()).c_str());
  }
  if (kind.wfsFields)
    std::printf("WFS version:               %s\n", WfsVersionText(s.GetWFSVersion()).c_str());
  std::printf("Override coordinate order: %s\n", s.GetOverrideCoordinateOrder() ? "yes" : "no");
  std::printf("Default:                   %s\n", IsDefault(list, s) ? "yes" : "no");
  std::wstring certificate(QXGetServerClientCertificate(&list, &s, nullptr, 0), L'\0');
  if (!certificate.empty())
    certificate.resize(
        QXGetServerClientCertificate(&list, &s, certificate.data(), certificate.size()));
  if (!certificate.empty())
    std::printf("Client certificate:        %s\n", Shown(certificate.c_str()).c_str());
}

int Save(WebServerList& list, const std::string& file) {
  if (list.Save()) return 0;
  if (!PrintReports()) std::fprintf(stderr, "qxws: cannot write '%s'\n", file.c_str());
  return 1;
}

int Add(WebServerList& list, const CommandLine& line, const Kind& kind, const std::string& file) {
  line.AtMost(4);
  const std::string url = line.Required(3, "URL");
  // Anything else in a list would only fail later, in the host; a user name
  // in the URL is the host's to use.
  CheckAddress(url, "http", true);
  const auto description = line.Value("--description");
  if (!description) throw UsageError("add needs --description TEXT");
  if (const auto token = line.Value("--token-url"); token && !IsWebUrl(*token))
    throw UsageError("--token-url needs an http:// or https:// URL, not '" + *token + "'");
  const auto user = line.Value("--user");
  if (line.Has("--password-file") && !user) throw UsageError("--password-file needs --user");
  const auto tokenKind = line.Value("--token-kind");
  if (tokenKind && !KnownTokenKind(*tokenKind))
    throw UsageError("--token-kind needs oauth2-client, oauth2-password, form, key-header or "
                     "key-query, not '" +
                     *tokenKind + "'");
  const bool keyKind = tokenKind && (*tokenKind == "key-header" || *tokenKind == "key-query");
  const bool tokenService = line.Has("--token-url");
  if (tokenKind && !keyKind && !tokenService)
    throw UsageError("--token-kind " + *tokenKind + " needs --token-url");
  if (keyKind && tokenService)
    throw UsageError("--token-kind " + *tokenKind + " sends a key and takes no --token-url");
  if (keyKind && !user)
    throw UsageError("--token-kind " + *tokenKind +
                     " needs --user naming the header or query value of the key");
  if ((line.Has("--scope") || line.Has("--client-id")) && !tokenKind)
    throw UsageError("--scope and --client-id belong to --token-kind");
  if ((line.Has("--wfs-version") && !kind.wfsFields) ||
      ((line.Has("--geocode-service") || line.Has("--service-name")) && !kind.geocodeFields))
    throw UsageError(std::string("that field is not kept in a ") + kind.name + " list");
  if (const auto certificate = line.Value("--client-cert")) CheckReadable(*certificate);
  if (line.Has("--pixel-limits") && kind.geocodeFields)
    throw UsageError("pixel limits are not kept in a geocode list");
  std::optional<Secret> password;
  if (user) {
    password = PasswordOf(line, *user, "Password for " + *user + ": ");
  }
  WebTimeouts timeouts{-1, -1, -1};
  if (const auto t = line.Value("--timeouts")) {
    const auto n = ParseNumberList(*t, 3, "--timeouts");
    timeouts = {n[0], n[1], n[2]};
  }
  PixelLimits limits{-1, -1};
  if (const auto p = line.Value("--pixel-limits")) {
    const auto n = ParseNumberList(*p, 2, "--pixel-limits");
    limits = {n[0], n[1]};
  }
  const int wfsVersion =
      line.Has("--wfs-version") ? ParseWfsVersion(*line.Value("--wfs-version")) : 0;
  const int service = line.Has("--geocode-service")
                          ? ParseNumber(*line.Value("--geocode-service"), "--geocode-service")
                          : 0;
  const auto serviceName = line.Value("--service-name");
  if (serviceName && service != kNamedGeocodeService)
    throw UsageError("--service-name is kept only with --geocode-service 2");
  const auto token = line.Value("--token-url");
  const std::wstring wUrl = Wide(url), wDescription = Wide(*description);
  const std::wstring wUser = Wide(user.value_or(""));
  const WideSecret wPassword = password ? Widen(*password) : WideSecret();
  const std::wstring wServiceName = Wide(serviceName.value_or("")),
                     wToken = Wide(token.value_or(""));
  ClearReports();
  if (!list.AddServer(wUrl.c_str(), wDescription.c_str(), wUser.c_str(), wPassword.c_str(),
                      &timeouts, limits, service, wServiceName.c_str(), kEncrypted, wfsVersion,
                      wToken.c_str())) {
    if (!PrintReports()) std::fprintf(stderr, "qxws: cannot add %s\n", url.c_str());
    return 1;
  }
  if (line.Has("--default") || line.Has("--override-coordinate-order") || tokenKind ||
      line.Has("--client-cert")) {
    WebServerInfo* raw = nullptr;
    Record server(list.GetServer(&raw, wUrl.c_str(), wUser.c_str()) ? raw : nullptr);
    if (!server) {
      std::fprintf(stderr, "qxws: cannot find %s again in the list\n", url.c_str());
      return 1;
    }
    if (tokenKind && !QXSetServerTokenKind(server.get(), Wide(*tokenKind).c_str(),
                                           Wide(line.Value("--scope").value_or("")).c_str(),
                                           Wide(line.Value("--client-id").value_or("")).c_str())) {
      std::fprintf(stderr, "qxws: cannot set the token kind of %s\n", url.c_str());
      return 1;
    }
    // The list writes this field only through the record.
    if (line.Has("--override-coordinate-order") && !server->SetOverrideCoordinateOrder(true)) {
      std::fprintf(stderr, "qxws: cannot set the override of the coordinate order of %s\n",
                   url.c_str());
      return 1;
    }
    // The path only: a passphrase is asked when the certificate is used.
    if (const auto certificate = line.Value("--client-cert");
        certificate &&
        !QXSetServerClientCertificate(
            &list, server.get(), Wide(std::filesystem::absolute(*certificate).string()).c_str())) {
      std::fprintf(stderr, "qxws: cannot keep the client certificate of %s\n", url.c_str());
      return 1;
    }
    if (line.Has("--default") && !list.SetDefaultServer(server.get())) {
      std::fprintf(stderr, "qxws: cannot make %s the default\n", url.c_str());
      return 1;
    }
  }
  return Save(list, file);
}

// The server of URL and --user; without --user, the one server of that URL
// (compared as the list compares keys, without regard to case).
Record Find(WebServerList& list, const CommandLine& line, const std::string& file) {
  line.AtMost(4);
  const std::string url = line.Required(3, "URL");
  const auto user = line.Value("--user");
  WebServerInfo* raw = nullptr;
  if (user) {
    if (!list.GetServer(&raw, Wide(url).c_str(), Wide(*user).c_str())) {
      std::fprintf(stderr, "qxws: no server %s in %s\n", Key(url, user).c_str(), file.c_str());
      return nullptr;
    }
    return Record(raw);
  }
  std::vector<Record> found;
  const std::wstring wUrl = Wide(url);
  for (bool more = list.GetFirstServer(&raw); more; more = list.GetNextServer(&raw)) {
    Record server(raw);
    if (Tovek::striequ(server->GetServerUrl(), wUrl.c_str())) found.push_back(std::move(server));
  }
  if (found.empty()) {
    std::fprintf(stderr, "qxws: no server %s in %s\n", url.c_str(), file.c_str());
    return nullptr;
  }
  if (found.size() > 1) {
    std::string users;
    for (const auto& server : found)
      users += std::string(users.empty() ? "" : ", ") +
               (*server->GetUserID() ? Shown(server->GetUserID()) : "(no user: --user '')");
    std::fprintf(stderr, "qxws: %zu servers in %s have the URL %s; name one with --user: %s\n",
                 found.size(), file.c_str(), url.c_str(), users.c_str());
    return nullptr;
  }
  return std::move(found.front());
}

} // namespace

int RunServers(const Words& words) {
  const CommandLine line(words, kOptions);
  const std::string kindName = line.Required(0, "the kind of list (wms, wfs or geocode)");
  const Kind* kind = nullptr;
  for (const auto& k : kListKinds)
    if (kindName == k.name) kind = &k;
  if (!kind) throw UsageError("unknown kind of list '" + kindName + "' (wms, wfs or geocode)");
  const std::string file = line.Required(1, "the list FILE");
  const std::string action = line.Required(2, "an action (list, show, add, remove, default)");
  const std::wstring root = line.Has("--root") ? Wide(*line.Value("--root")) : kind->defaultRoot;
  if (action != "list" && action != "show" && action != "add" && action != "remove" &&
      action != "default")
    throw UsageError("unknown action '" + action + "'");
  if (action != "add")
    for (const char* o :
         {"--description", "--password-file", "--timeouts", "--pixel-limits", "--token-url",
          "--token-kind", "--scope", "--client-id", "--wfs-version", "--geocode-service",
          "--service-name", "--override-coordinate-order", "--default", "--client-cert"})
      if (line.Has(o)) throw UsageError(std::string(o) + " belongs to add");
  if (action == "list" && line.Has("--user")) throw UsageError("list takes no --user");

  // A list that changes is written back: its file is checked first.
  if (action != "list" && action != "show") CheckWritable(file);
  ClearReports();
  List list(WebServerList::Create(Wide(file).c_str(), root.c_str(), kind->geocodeFields,
                                  kind->wfsFields));
  if (!list) {
    PrintReports();
    std::fprintf(stderr,
                 "qxws: '%s' cannot be opened as a %s server list: it is not well-formed XML, or "
                 "its document element is not %s. The file was left as it is.\n",
                 file.c_str(), kind->name, Tovek::WStringToString(root.c_str()).c_str());
    return 1;
  }
  if (action == "list") {
    line.AtMost(3);
    return ListServers(*list);
  }
  if (action == "add") return Add(*list, line, *kind, file);
  Record server = Find(*list, line, file);
  if (!server) return 1;
  if (action == "show") {
    Show(*list, *server, *kind);
    return 0;
  }
  if (action == "default") {
    if (!list->SetDefaultServer(server.get())) {
      std::fprintf(stderr, "qxws: cannot make %s the default\n",
                   Shown(server->GetServerUrl()).c_str());
      return 1;
    }
  } else if (!list->RemoveServer(server.get())) {
    std::fprintf(stderr, "qxws: cannot remove %s\n", Shown(server->GetServerUrl()).c_str());
    return 1;
  }
  server.reset();
  return Save(*list, file);
}

} // namespace qxws
