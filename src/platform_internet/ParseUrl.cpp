// AfxParseURL over libcurl's URL parser.

#include <quorvex/platform/Internet.h>
#include <quorvex/platform/LastError.h>

#include "CurlHandles.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// A scheme in lower case, the service type it reports, and the port used when the URL names none.
struct Service {
  const char* scheme;
  DWORD type;
  INTERNET_PORT port;
};

// "file" and "afs" have no default port, so their URLs without a port return
// INTERNET_INVALID_PORT_NUMBER.
constexpr Service kServices[] = {
    {"http", AFX_INET_SERVICE_HTTP, INTERNET_DEFAULT_HTTP_PORT},
    {"https", AFX_INET_SERVICE_HTTPS, INTERNET_DEFAULT_HTTPS_PORT},
    {"ftp", AFX_INET_SERVICE_FTP, INTERNET_DEFAULT_FTP_PORT},
    {"gopher", AFX_INET_SERVICE_GOPHER, INTERNET_DEFAULT_GOPHER_PORT},
    {"file", AFX_INET_SERVICE_FILE, INTERNET_INVALID_PORT_NUMBER},
    {"telnet", AFX_INET_SERVICE_TELNET, 23},
    {"news", AFX_INET_SERVICE_NEWS, 119},
    {"nntp", AFX_INET_SERVICE_NNTP, 119},
    {"wais", AFX_INET_SERVICE_WAIS, 210},
    {"prospero", AFX_INET_SERVICE_PROSPERO, 1525},
    {"afs", AFX_INET_SERVICE_AFS, INTERNET_INVALID_PORT_NUMBER},
};

// Resets the output type and sets the thread's last error, returning FALSE so a caller can return
// its result directly.
BOOL Fail(DWORD code, DWORD& serviceType) {
  serviceType = AFX_INET_SERVICE_UNK;
  SetLastError(code);
  return FALSE;
}

// Returns an empty string when libcurl reports an error or gives no text. The copy into the
// returned string is made before `owned` leaves scope.
std::string Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return {};
  qx::inet::CurlString owned(text);
  return text;
}

BOOL Parse(const wchar_t* url, DWORD& serviceType, std::wstring& server, std::wstring& object,
           INTERNET_PORT& port) {
  if (!url) return Fail(ERROR_INTERNET_INVALID_URL, serviceType);
  std::string text = qx::platform::ToUtf8(url);
  // Blanks, tabs, CR and LF are trimmed from both ends. An all-blank URL becomes empty and then
  // fails the "://" check.
  const auto first = text.find_first_not_of(" \t\r\n");
  const auto last = text.find_last_not_of(" \t\r\n");
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);

  const auto colon = text.find("://");
  if (colon == std::string::npos || colon == 0)
    return Fail(ERROR_INTERNET_INVALID_URL, serviceType);
  std::string scheme = text.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto service = std::find_if(std::begin(kServices), std::end(kServices),
                                    [&](const Service& s) { return scheme == s.scheme; });
  if (service == std::end(kServices)) return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME, serviceType);

  qx::inet::EnsureCurlReady();
  qx::inet::UrlHandle parsed(curl_url());
  if (!parsed) return Fail(ERROR_NOT_ENOUGH_MEMORY, serviceType);
  // CURLU_NON_SUPPORT_SCHEME lets table schemes such as prospero parse, PATH_AS_IS keeps dot
  // segments, and ALLOW_SPACE accepts spaces.
  const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE;
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), flags) != CURLUE_OK)
    return Fail(ERROR_INTERNET_INVALID_URL, serviceType);

  const std::string host = Part(parsed.get(), CURLUPART_HOST);
  // Only file URLs may lack a host.
  if (host.empty() && service->type != AFX_INET_SERVICE_FILE)
    return Fail(ERROR_INTERNET_INVALID_URL, serviceType);
  const std::string portText = Part(parsed.get(), CURLUPART_PORT);
  std::string path = Part(parsed.get(), CURLUPART_PATH);
  if (path.empty()) path.push_back('/');
  const std::string query = Part(parsed.get(), CURLUPART_QUERY);
  const std::string fragment = Part(parsed.get(), CURLUPART_FRAGMENT);
  if (!query.empty() || text.find('?') != std::string::npos) path += "?" + query;
  if (!fragment.empty()) path += "#" + fragment;

  serviceType = service->type;
  server = qx::platform::FromUtf8(host);
  object = qx::platform::FromUtf8(path);
  port = portText.empty() ? service->port
                          : static_cast<INTERNET_PORT>(std::strtoul(portText.c_str(), nullptr, 10));
  return TRUE;
}

} // namespace

// On failure, the last error is the code Parse set, and port is 0 rather than a table default.
BOOL AfxParseURL(const wchar_t* url, DWORD& serviceType, std::wstring& server, std::wstring& object,
                 INTERNET_PORT& port) {
  if (Parse(url, serviceType, server, object, port)) return TRUE;
  // A failed parse leaves nothing of an earlier URL in the outputs.
  serviceType = AFX_INET_SERVICE_UNK;
  server.clear();
  object.clear();
  port = 0;
  return FALSE;
}
