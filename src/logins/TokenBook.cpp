/*
 * Keeps a process-wide table of token slots behind one mutex, keyed by token URL and lower-cased
 * user. CurrentToken returns a slot's token while it is fresh. Otherwise it marks the slot as
 * fetching, drops the lock and asks the service through Fetch and AskService. It then stores the
 * token or the refusal and wakes any waiting threads. TokenRefused only pulls the renewal time
 * forward, leaving the fetch to the next CurrentToken.
 */
#include "logins/TokenBook.h"

#include "common/WipedText.h"
#include "logins/LoginEvents.h"
#include "logins/TokenAnswer.h"
#include "logins/TokenRequest.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace qx::logins {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRefusalPause = std::chrono::seconds(30);
// The form asks for tokens of an hour; the service may give less.
constexpr const char* kFormExpirationMinutes = "60";

// The fingerprint tells which login the stored token, refresh token and refusal belong to.
struct Slot {
  std::string fingerprint;
  std::string token;
  std::string refresh;
  Clock::time_point renewAt{};
  bool everHad = false;
  bool fetching = false;
  std::optional<Clock::time_point> refusedAt;
  std::string refusal;
  std::condition_variable changed;

  void Forget() {
    WipeText(token);
    WipeText(refresh);
    everHad = false;
    refusedAt.reset();
    refusal.clear();
  }
  ~Slot() { Forget(); }
};

struct Book {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<Slot>> slots;
};

Book& TheBook() {
  static Book book;
  return book;
}

// Users differing only in letter case share a slot: "Alice" and "alice" at the same token URL give
// the same key.
std::string KeyOf(const ServerLogin& login) {
  std::string user = login.User();
  for (char& c : user)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return login.TokenUrl() + '\n' + user;
}

void AddField(std::string& form, const char* name, const std::string& value) {
  if (!form.empty()) form += '&';
  form += name;
  form += '=';
  std::string escaped = FormEscape(value);
  form += escaped;
  WipeText(escaped);
}

// The form of the grant; with `refresh`, of the refresh grant.
std::string GrantForm(const ServerLogin& login, const std::string* refresh) {
  // The form kind posts "username=u&password=p&expiration=60&client=requestip&f=json". The default
  // branch posts "grant_type=password&username=u&password=p", then client_id and scope when they
  // are set.
  std::string form;
  switch (login.Kind()) {
  case LoginKind::Form:
    AddField(form, "username", login.User());
    AddField(form, "password", login.Password());
    AddField(form, "expiration", kFormExpirationMinutes);
    AddField(form, "client", "requestip");
    AddField(form, "f", "json");
    return form;
  case LoginKind::OAuth2Client:
    // The client id and secret travel as HTTP Basic credentials in AskService, not in the form.
    AddField(form, "grant_type", refresh ? "refresh_token" : "client_credentials");
    break;
  default:
    AddField(form, "grant_type", refresh ? "refresh_token" : "password");
    if (!refresh) {
      AddField(form, "username", login.User());
      AddField(form, "password", login.Password());
    }
    if (!login.ClientId().empty()) AddField(form, "client_id", login.ClientId());
    break;
  }
  if (refresh) AddField(form, "refresh_token", *refresh);
  if (!login.Scope().empty()) AddField(form, "scope", login.Scope());
  return form;
}

struct Outcome {
  TokenAnswer answer;
  Clock::time_point sentAt;
};

Outcome AskService(const ServerLogin& login, const std::string* refresh,
                   const TokenOptions& options) {
  std::string form = GrantForm(login, refresh);
  const WipeOnExit<char> wipeForm(form);
  const bool basic = login.Kind() == LoginKind::OAuth2Client;
  Outcome outcome;
  outcome.sentAt = Clock::now();
  ServiceReply reply = PostTokenForm(login.TokenUrl(), form, basic ? &login.User() : nullptr,
                                     basic ? &login.Password() : nullptr, options.plainHttpAllowed,
                                     options.timeoutMs);
  const WipeOnExit<char> wipeBody(reply.body);
  // The reply's own wall-clock send time feeds the form's absolute expiry. sentAt is the
  // steady-clock base for renewAt.
  outcome.answer = ReadTokenAnswer(login.Kind(), reply.status, reply.body, reply.sentAtMs);
  return outcome;
}

// The refresh grant first, when there is a refresh token; the login's own
// grant when there is none or the service refused it.
Outcome Fetch(const ServerLogin& login, const std::string& refresh, const TokenOptions& options) {
  // The form kind has no refresh grant. A refused refresh falls back to the login's own grant, but
  // a ServiceUnreachable thrown by the refresh attempt propagates without that fallback.
  if (!refresh.empty() && login.Kind() != LoginKind::Form) {
    Outcome refreshed = AskService(login, &refresh, options);
    if (refreshed.answer.granted) return refreshed;
  }
  return AskService(login, nullptr, options);
}

std::string RefusalText(const ServerLogin& login, const TokenAnswer& answer) {
  std::string text =
      "the token service " + login.TokenUrl() + " refused the login: " + answer.error;
  if (!answer.description.empty()) text += " (" + answer.description + ")";
  return text;
}

} // namespace

std::string CurrentToken(const ServerLogin& login, const TokenOptions& options) {
  Book& book = TheBook();
  std::unique_lock lock(book.mutex);
  auto& owned = book.slots[KeyOf(login)];
  if (!owned) owned = std::make_unique<Slot>();
  Slot& slot = *owned;
  for (;;) {
    if (slot.fetching) {
      // The fetching thread notifies after clearing the flag. The loop then rechecks everything,
      // since the slot may now hold a new token, a refusal or another login.
      slot.changed.wait(lock);
      continue;
    }
    if (slot.fingerprint != login.Fingerprint()) {
      // A changed login discards the old token and any refusal pause, so a corrected password is
      // tried at once.
      slot.Forget();
      slot.fingerprint = login.Fingerprint();
    }
    const auto now = Clock::now();
    // Within 30 seconds of a refusal, the stored text is thrown again without asking the service.
    if (slot.refusedAt && now - *slot.refusedAt < kRefusalPause) throw LoginRefused{slot.refusal};
    if (!slot.token.empty() && now < slot.renewAt) return slot.token;

    slot.fetching = true;
    const bool renewal = slot.everHad;
    std::string refresh = slot.refresh;
    // The request runs unlocked so other keys are not blocked. The fetching flag makes other
    // threads for this key wait instead of sending a second request.
    lock.unlock();
    Outcome outcome;
    std::optional<std::string> unreachable;
    try {
      outcome = Fetch(login, refresh, options);
    } catch (const ServiceUnreachable& e) {
      unreachable = e.text;
    } catch (...) {
      unreachable = "the token service could not be asked";
    }
    WipeText(refresh);
    lock.lock();
    slot.fetching = false;
    slot.changed.notify_all();
    // If a different login took over this key meanwhile, this outcome is dropped and the loop
    // starts over for the current login.
    if (slot.fingerprint != login.Fingerprint()) continue; // the login changed meanwhile
    TokenAnswer& answer = outcome.answer;
    if (!unreachable && answer.granted) {
      WipeText(slot.token);
      slot.token = answer.token;
      if (!answer.refresh.empty()) {
        WipeText(slot.refresh);
        slot.refresh = answer.refresh;
      }
      // Renewal falls at 90% of the life measured from the send: a life of 3600000 ms gives a
      // renewAt 3240000 ms (54 minutes) after sentAt.
      slot.renewAt = outcome.sentAt + answer.life * 9 / 10;
      slot.everHad = true;
      slot.refusedAt.reset();
      std::string token = slot.token;
      const auto life = answer.life;
      answer.Wipe();
      lock.unlock();
      ReportTokenEvent(renewal ? TokenEvent::Renewed : TokenEvent::Fetched, login, life, {});
      return token;
    }
    // An unreachable service and a refusal end the same way: the token and refresh token are wiped
    // and the 30-second pause starts.
    slot.refusal = unreachable ? *unreachable : RefusalText(login, answer);
    answer.Wipe();
    WipeText(slot.token);
    WipeText(slot.refresh);
    slot.refusedAt = Clock::now();
    std::string refusal = slot.refusal;
    lock.unlock();
    ReportTokenEvent(TokenEvent::Refused, login, {}, refusal);
    throw LoginRefused{refusal};
  }
}

void TokenRefused(const ServerLogin& login, const std::string& token) {
  Book& book = TheBook();
  const std::lock_guard lock(book.mutex);
  const auto it = book.slots.find(KeyOf(login));
  if (it == book.slots.end()) return;
  Slot& slot = *it->second;
  // Acts only when the slot still holds the very token the server refused, so a newer token from
  // another thread is left alone. Setting renewAt to now makes the next CurrentToken fetch.
  if (slot.fingerprint == login.Fingerprint() && slot.token == token) slot.renewAt = Clock::now();
}

void ForgetAllTokens() {
  Book& book = TheBook();
  const std::lock_guard lock(book.mutex);
  for (auto& [key, slot] : book.slots)
    if (!slot->fetching) slot->Forget();
}

} // namespace qx::logins
