#pragma once

// What a token service answered: a token and its life, or its refusal.
// Answers are hostile until read: bounded, and a token must be a plain
// printable word before it goes anywhere near a header or a query.

#include "logins/LoginKind.h"

#include <chrono>
#include <string>
#include <string_view>

namespace qx::logins {

// The most of an answer that is read.
inline constexpr std::size_t kMostAnswerBytes = std::size_t{64} * 1024;

struct TokenAnswer {
  TokenAnswer() = default;
  TokenAnswer(const TokenAnswer&) = default;
  TokenAnswer(TokenAnswer&&) noexcept = default;
  TokenAnswer& operator=(const TokenAnswer&) = default;
  TokenAnswer& operator=(TokenAnswer&&) noexcept = default;
  ~TokenAnswer() { Wipe(); }

  bool granted = false;
  std::string token;   // wiped by the owner
  std::string refresh; // OAuth2 refresh_token, when given
  std::chrono::milliseconds life{0};
  // A refusal: the service's error word and description (shortened, control
  // characters dropped), or what was wrong with the answer.
  std::string error;
  std::string description;
  void Wipe() noexcept;
};

// `now` is the time the request went out (milliseconds since 1970), which
// turns the form's "expires" into a life.
TokenAnswer ReadTokenAnswer(LoginKind kind, long status, std::string_view body, std::int64_t nowMs);

// The GIS token form's sign that a token is no longer good in an answer body:
// a JSON object whose error.code is 498 or 499.
bool BodySaysTokenInvalid(std::string_view body);

} // namespace qx::logins
