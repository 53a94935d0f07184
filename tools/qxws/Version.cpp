// qxws --version: the tool's version, and the versions of the libraries that
// this process actually loaded (which may differ from those it was built
// against).

#include "Commands.h"

#include <quorvex/Version.h>
#include <quorvex/frame/ErrorFrame.h>

#include <curl/curl.h>
#include <libxml/globals.h>
#include <libxml/xmlversion.h>
#include <openssl/crypto.h>

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qxws {
namespace {

// The library's version from the name of the file it was loaded from
// (libquorvex-webserviceutil.so.0.2.0), and that file.
std::string LoadedLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&WebServiceClientFactory::ClearErrors), &info) == 0 ||
      !info.dli_fname)
    return "unknown";
  char resolved[PATH_MAX];
  const std::string file = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
  const auto marker = file.rfind(".so.");
  const std::string version = marker == std::string::npos ? "unknown" : file.substr(marker + 4);
  return version + " (" + file + ")";
}

std::string XmlVersion() {
  const int number = std::atoi(xmlParserVersion);
  return std::to_string(number / 10000) + "." + std::to_string(number / 100 % 100) + "." +
         std::to_string(number % 100);
}

} // namespace

int RunVersion() {
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  std::printf("qxws %s\n", QX_VERSION_STRING);
  std::printf("libquorvex-webserviceutil %s\n", LoadedLibrary().c_str());
  std::printf("libcurl %s\n", curl && curl->version ? curl->version : "unknown");
  std::printf("%s\n", OpenSSL_version(OPENSSL_VERSION));
  std::printf("libxml2 %s\n", XmlVersion().c_str());
  return 0;
}

} // namespace qxws
