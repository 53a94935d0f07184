/*
 * Holds one host event handler with its user data behind a mutex and reports token events to it.
 * QXSetLoginEventHandler replaces both together. ReportTokenEvent copies them under the lock, then
 * builds the event with the token URL masked.
 */
#include "logins/LoginEvents.h"

#include "platform_internet/SecretMask.h"

#include <quorvex/logins/ServerLogins.h>

#include <mutex>

namespace qx::logins {
namespace {

struct HandlerSlot {
  std::mutex mutex;
  QXLoginEventHandler handler = nullptr;
  void* userData = nullptr;
};

HandlerSlot& TheSlot() {
  static HandlerSlot slot;
  return slot;
}

} // namespace

void ReportTokenEvent(TokenEvent event, const ServerLogin& login, std::chrono::milliseconds life,
                      const std::string& refusal) {
  QXLoginEventHandler handler = nullptr;
  void* userData = nullptr;
  {
    HandlerSlot& slot = TheSlot();
    const std::lock_guard lock(slot.mutex);
    handler = slot.handler;
    userData = slot.userData;
  }
  if (!handler) return;
  // The handler runs outside the lock, so it may set a new handler without deadlock. The event's
  // texts live only until it returns, and any exception is swallowed.
  try {
    const std::string url = qx::inet::secret::MaskUrl(login.TokenUrl());
    QXLoginEvent shown{};
    shown.kind = event == TokenEvent::Fetched   ? QXTokenFetched
                 : event == TokenEvent::Renewed ? QXTokenRenewed
                                                : QXTokenRefused;
    shown.serviceUrl = url.c_str();
    shown.loginKind = KindWord(login.Kind());
    shown.lifeMilliseconds = life.count();
    shown.refusal = refusal.c_str();
    handler(&shown, userData);
  } catch (...) {
  }
}

} // namespace qx::logins

void QXSetLoginEventHandler(QXLoginEventHandler handler, void* userData) {
  auto& slot = qx::logins::TheSlot();
  const std::lock_guard lock(slot.mutex);
  slot.handler = handler;
  slot.userData = userData;
}
