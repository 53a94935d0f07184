// Authentication: a GET of the server's URL with the user ID and password in
// the query.

#include "xls/XlsNames.h"

#include "common/Utf8.h"

#include <quorvex/xls/OrvantaXmlUtil.h>

#include <curl/curl.h>

#include <string.h>

#include <cwchar>
#include <memory>
#include <new>
#include <string>

namespace {

// Every buffer here may hold the password: each is wiped before its memory
// goes back.
template <class Char> void Wipe(std::basic_string<Char>& text) noexcept {
  explicit_bzero(text.data(), text.capacity() * sizeof(Char));
}

template <class Char> struct WipedText {
  std::basic_string<Char> text;
  WipedText() = default;
  explicit WipedText(std::basic_string<Char> given) : text(std::move(given)) {}
  ~WipedText() { Wipe(text); }
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
};

struct CurlFreeWiped {
  void operator()(char* text) const {
    explicit_bzero(text, strlen(text));
    curl_free(text);
  }
};

// `text` percent-encoded as UTF-8 bytes, unreserved characters kept, so that
// "&", "=", "#" or a blank in a value cannot change the query. A plain
// alphanumeric value comes out as it went in. Appended to `query`, which has
// room for it.
void AppendQueryValue(std::wstring& query, const wchar_t* text) {
  const WipedText<char> bytes(qx::utf8::Encode(text));
  const std::unique_ptr<char, CurlFreeWiped> escaped(
      curl_easy_escape(nullptr, bytes.text.data(), static_cast<int>(bytes.text.size())));
  if (!escaped) throw std::bad_alloc();
  const WipedText<wchar_t> value(qx::utf8::Decode(escaped.get()));
  query += value.text;
}

} // namespace

bool OrvantaXmlUtil::Authenticate(WebCommunicate* web, const wchar_t* userID,
                                  const wchar_t* password, WebCommunicate::eRequestStatus* status) {
  if (!userID || !*userID) return true;
  if (!web) return false;
  try {
    // Room for the longest encoding (every UTF-8 byte of a character as
    // "%XX") from the start, so that the query never moves and leaves a copy
    // behind.
    WipedText<wchar_t> query;
    query.text.reserve(
        std::wcslen(qx::xls::AuthenticateQuery) + 12 * std::wcslen(userID) +
        (password ? std::wcslen(qx::xls::PasswordQuery) + 12 * std::wcslen(password) : 0) + 1);
    query.text += qx::xls::AuthenticateQuery;
    AppendQueryValue(query.text, userID);
    if (password) {
      query.text += qx::xls::PasswordQuery;
      AppendQueryValue(query.text, password);
    }
    // No response file: the answer's body is not needed, and nothing holding
    // the query is written to disk. The transport's reports name its own URL,
    // never the query that carries the password.
    return web->GetToFile(query.text.c_str(), nullptr, nullptr, status);
  } catch (...) {
    return false;
  }
}
