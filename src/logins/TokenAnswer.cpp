/*
 * Turns a token service's HTTP status and body into a TokenAnswer, with one reader for the GIS
 * token form and one for OAuth2. ReadTokenAnswer parses the bounded body without exceptions and
 * dispatches by login kind. It then wipes the token copies left in the parsed JSON and refuses any
 * granted token that is not plain printable ASCII. Service text that reaches a refusal passes
 * through Shown first.
 */
#include "logins/TokenAnswer.h"

#include "common/WipedText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace qx::logins {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kMostTokenBytes = std::size_t{8} * 1024;
constexpr std::size_t kMostShownBytes = 200;
// A service that names no life: tokens are taken for an hour.
constexpr std::chrono::milliseconds kUnnamedLife = std::chrono::hours(1);

// A token is sent as it came: printable ASCII without blanks.
bool IsPlainToken(const std::string& token) {
  // Accepts only bytes 0x21 to 0x7e, so no space, control or non-ASCII byte, and at most 8192 of
  // them.
  return !token.empty() && token.size() <= kMostTokenBytes &&
         std::all_of(token.begin(), token.end(),
                     [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

// A service's words as a report may quote them.
std::string Shown(const Json& value) {
  std::string text;
  // Only strings and integers are quoted; an object, array, float or boolean shows as empty.
  if (value.is_string())
    text = value.get<std::string>();
  else if (value.is_number_integer())
    text = std::to_string(value.get<long long>());
  else
    return {};
  std::string out;
  for (const unsigned char c : text) {
    if (out.size() >= kMostShownBytes) break;
    // Control bytes and DEL are dropped and bytes above 0x7f are kept. The result stops at 200
    // bytes.
    if (c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
  }
  return out;
}

Json Parse(std::string_view body) {
  // A body over 64 KiB gives a value that is not an object, as a body that fails to parse does,
  // and callers treat either as no JSON answer.
  if (body.size() > kMostAnswerBytes) return Json();
  return Json::parse(body.begin(), body.end(), nullptr, false);
}

TokenAnswer Refused(std::string error, std::string description = {}) {
  TokenAnswer answer;
  answer.error = std::move(error);
  answer.description = std::move(description);
  return answer;
}

TokenAnswer ReadOAuth2(long status, const Json& json) {
  // An error member wins over the status, so a 400 carrying {"error":"invalid_grant"} reports
  // invalid_grant, not the status.
  if (json.contains("error"))
    return Refused(Shown(json["error"]),
                   json.contains("error_description") ? Shown(json["error_description"]) : "");
  if (status != 200) return Refused("HTTP status " + std::to_string(status));
  const auto token = json.find("access_token");
  if (token == json.end() || !token->is_string()) return Refused("no access_token in the answer");
  // A missing token_type is accepted. A present one must read "bearer" in any letter case; a
  // non-string one counts as empty and is refused.
  if (const auto type = json.find("token_type"); type != json.end()) {
    std::string word = type->is_string() ? type->get<std::string>() : std::string();
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (word != "bearer") return Refused("token_type is not Bearer");
  }
  TokenAnswer answer;
  answer.token = token->get<std::string>();
  answer.life = kUnnamedLife;
  if (const auto life = json.find("expires_in"); life != json.end() && life->is_number()) {
    const double seconds = life->get<double>();
    // The negated test also refuses NaN. A value of 3600 seconds becomes a life of 3600000 ms;
    // without expires_in the life stays one hour.
    if (!(seconds > 0) || seconds > 1e9) {
      answer.Wipe();
      return Refused("expires_in out of range");
    }
    answer.life = std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
  }
  if (const auto refresh = json.find("refresh_token");
      refresh != json.end() && refresh->is_string())
    answer.refresh = refresh->get<std::string>();
  // A refresh token that could not be sent is dropped, while the access token is still granted.
  if (!answer.refresh.empty() && !IsPlainToken(answer.refresh)) WipeText(answer.refresh);
  answer.granted = true;
  return answer;
}

TokenAnswer ReadForm(long status, const Json& json, std::int64_t nowMs) {
  if (const auto error = json.find("error"); error != json.end()) {
    std::string code, message;
    // Example: {"error":{"code":400,"message":"Unable to generate token.","details":["Invalid
    // username or password."]}} refuses with error "400" and description "Unable to generate
    // token.: Invalid username or password.".
    if (error->is_object()) {
      if (error->contains("code")) code = Shown((*error)["code"]);
      if (error->contains("message")) message = Shown((*error)["message"]);
      if (const auto details = error->find("details");
          details != error->end() && details->is_array() && !details->empty())
        message += (message.empty() ? "" : ": ") + Shown(details->front());
    } else {
      code = Shown(*error);
    }
    return Refused(code.empty() ? "error" : code, message);
  }
  if (status != 200) return Refused("HTTP status " + std::to_string(status));
  const auto token = json.find("token");
  if (token == json.end() || !token->is_string()) return Refused("no token in the answer");
  TokenAnswer answer;
  answer.token = token->get<std::string>();
  answer.life = kUnnamedLife;
  if (const auto expires = json.find("expires"); expires != json.end() && expires->is_number()) {
    const double at = expires->get<double>();
    // expires is an absolute time in ms since 1970. With nowMs 1000 and expires 3601000 the life
    // is 3600000 ms; a time at or before nowMs is refused.
    if (!(at > static_cast<double>(nowMs)) || at > 1e15) {
      answer.Wipe();
      return Refused("the token expires before it arrives");
    }
    answer.life = std::chrono::milliseconds(static_cast<std::int64_t>(at) - nowMs);
  }
  answer.granted = true;
  return answer;
}

} // namespace

void TokenAnswer::Wipe() noexcept {
  WipeText(token);
  WipeText(refresh);
  granted = false;
}

TokenAnswer ReadTokenAnswer(LoginKind kind, long status, std::string_view body,
                            std::int64_t nowMs) {
  Json json = Parse(body);
  if (!json.is_object()) {
    // When the body is not a JSON object, a non-200 status is what the refusal names, so an HTML
    // error page reports its status.
    if (status != 200) return Refused("HTTP status " + std::to_string(status));
    return Refused("the answer is not a JSON object");
  }
  TokenAnswer answer =
      kind == LoginKind::Form ? ReadForm(status, json, nowMs) : ReadOAuth2(status, json);
  // The parsed copy of the token goes too.
  if (auto token = json.find(kind == LoginKind::Form ? "token" : "access_token");
      token != json.end() && token->is_string())
    WipeText(token->get_ref<std::string&>());
  if (auto refresh = json.find("refresh_token"); refresh != json.end() && refresh->is_string())
    WipeText(refresh->get_ref<std::string&>());
  // Checked after both readers, so the rule holds for either kind. A refusal already has granted
  // false and skips this check.
  if (answer.granted && !IsPlainToken(answer.token)) {
    answer.Wipe();
    return Refused("the token holds characters that cannot be sent");
  }
  return answer;
}

bool BodySaysTokenInvalid(std::string_view body) {
  const Json json = Parse(body);
  if (!json.is_object()) return false;
  const auto error = json.find("error");
  if (error == json.end() || !error->is_object()) return false;
  const auto code = error->find("code");
  if (code == error->end()) return false;
  const std::string text = Shown(*code);
  // Matches both the integer 498 and the string "498", since Shown renders both as the same text.
  return text == "498" || text == "499";
}

} // namespace qx::logins
