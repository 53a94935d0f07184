// Authentication: a GET of the server's URL with the user ID and password in
// the query.

#include "xls/XlsNames.h"

#include "common/Utf8.h"

#include <quorvex/xls/OrvantaXmlUtil.h>

#include <curl/curl.h>

#include <memory>
#include <new>
#include <string>

namespace {

struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};

// `text` percent-encoded as UTF-8 bytes, unreserved characters kept, so that
// "&", "=", "#" or a blank in a value cannot change the query. A plain
// alphanumeric value comes out as it went in.
std::wstring QueryValue(const wchar_t* text) {
  const std::string bytes = qx::utf8::Encode(text);
  const std::unique_ptr<char, CurlFree> escaped(
      curl_easy_escape(nullptr, bytes.data(), static_cast<int>(bytes.size())));
  if (!escaped) throw std::bad_alloc();
  return qx::utf8::Decode(escaped.get());
}

} // namespace

bool OrvantaXmlUtil::Authenticate(WebCommunicate* web, const wchar_t* userID,
                                  const wchar_t* password, WebCommunicate::eRequestStatus* status) {
  if (!userID || !*userID) return true;
  if (!web) return false;
  try {
    std::wstring query = qx::xls::AuthenticateQuery + QueryValue(userID);
    if (password) query += qx::xls::PasswordQuery + QueryValue(password);
    // No response file: the answer's body is not needed, and nothing holding
    // the query is written to disk. The transport's reports name its own URL,
    // never the query that carries the password.
    return web->GetToFile(query.c_str(), nullptr, nullptr, status);
  } catch (...) {
    return false;
  }
}
