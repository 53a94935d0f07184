/*
 * Posts an escaped form to a token service over a fresh libcurl easy handle and returns the
 * status, body and send time. The URL's scheme is checked before anything is sent. Collect caps
 * the body at kMostAnswerBytes, and the Basic credentials of OAuth2 clients are escaped before
 * libcurl gets them.
 */
#include "logins/TokenRequest.h"

#include "common/WipedText.h"
#include "logins/TokenAnswer.h"
#include "platform_internet/CurlHandles.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>

namespace qx::logins {
namespace {

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target) {
  auto* body = static_cast<std::string*>(target);
  const std::size_t total = size * count;
  // Returning 0 instead of total makes libcurl abort the transfer with a write error. An oversized
  // answer therefore ends as ServiceUnreachable instead of a truncated body.
  if (body->size() + total > kMostAnswerBytes) return 0;
  body->append(data, total);
  return total;
}

} // namespace

std::string FormEscape(const std::string& text) {
  std::string out;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const unsigned char c : text) {
    // Only unreserved characters pass; every other byte is percent-encoded. So "a b&c" becomes
    // "a%20b%26c", and a space is never written as '+'.
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

ServiceReply PostTokenForm(const std::string& tokenUrl, const std::string& form,
                           const std::string* basicUser, const std::string* basicPassword,
                           bool plainHttpAllowed, long timeoutMs) {
  const Origin origin = OriginOf(tokenUrl);
  if (origin.Empty()) throw ServiceUnreachable{"the token service URL cannot be read"};
  const bool plain = origin.scheme == "http";
  if (!plain && origin.scheme != "https")
    throw ServiceUnreachable{"the token service must be reached over HTTPS"};
  if (plain && !plainHttpAllowed && !IsLoopbackHost(origin.host))
    throw ServiceUnreachable{"the token service must be reached over HTTPS; plain HTTP is only "
                             "used on this computer's loopback address or where the host "
                             "allows it"};

  const qx::inet::EasyHandle easy(curl_easy_init());
  if (!easy) throw ServiceUnreachable{"out of memory"};
  CURL* e = easy.get();
  ServiceReply reply;
  qx::inet::HeaderList headers;
  for (const char* line :
       {"Accept: application/json", "Content-Type: application/x-www-form-urlencoded", "Expect:"}) {
    // The append returns the head of the same list, so the old owner is released, not freed,
    // before next takes over.
    curl_slist* next = curl_slist_append(headers.get(), line);
    if (!next) throw ServiceUnreachable{"out of memory"};
    (void)headers.release();
    headers.reset(next);
  }
  curl_easy_setopt(e, CURLOPT_URL, tokenUrl.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Restricting the protocols binds the transfer to the scheme just checked.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, plain ? "http" : "https");
  // A redirect is not followed; its 3xx status comes back and ReadTokenAnswer refuses it.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_POST, 1L);
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, form.c_str());
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (basicUser && basicPassword) {
    // RFC 6749 2.3.1: the client id and secret are form-encoded before they
    // become the Basic user and password.
    std::string user = FormEscape(*basicUser);
    std::string password = FormEscape(*basicPassword);
    curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(e, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, password.c_str());
    WipeText(user);
    WipeText(password);
  }
  // Wall-clock milliseconds since 1970, taken just before the request, which is the base the form
  // reader needs.
  reply.sentAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const CURLcode result = curl_easy_perform(e);
  // libcurl keeps its own copy of the password until the handle goes.
  curl_easy_setopt(e, CURLOPT_PASSWORD, "");
  if (result != CURLE_OK) {
    WipeText(reply.body);
    throw ServiceUnreachable{std::string("the token service could not be reached: ") +
                             curl_easy_strerror(result)};
  }
  // Reached only after a completed transfer, so any HTTP status, 4xx included, is returned for the
  // reader to judge.
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

} // namespace qx::logins
