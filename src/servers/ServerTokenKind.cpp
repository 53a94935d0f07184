// The token kind of a server entry, beside the record's own fields.

#include "servers/ServerListNames.h"
#include "servers/WebServerInfoImpl.h"
#include "servers/WebServerListImpl.h"

#include "logins/LoginKind.h"

#include <quorvex/logins/ServerLogins.h>

namespace names = qx::names;
using qx::TextOrEmpty;

// The list's entry is updated before the record's fields change, since the list finds the entry by
// the record's current values; the record takes the new texts even when the list update fails, and
// the result is true only with an owner and all three updates done.
bool WebServerInfoImpl::SetTokenLogin(const wchar_t* kind, const wchar_t* scope,
                                      const wchar_t* clientId) {
  kind = TextOrEmpty(kind);
  scope = TextOrEmpty(scope);
  clientId = TextOrEmpty(clientId);
  // Without an owner the result is false from the start and no list update runs.
  bool updated = owner_ != nullptr;
  // Each element is updated even when one before it failed.
  updated = (owner_ && owner_->UpdateTokenField(this, names::TokenKind, kind)) && updated;
  updated = (owner_ && owner_->UpdateTokenField(this, names::TokenScope, scope)) && updated;
  updated = (owner_ && owner_->UpdateTokenField(this, names::TokenClientId, clientId)) && updated;
  fields_.tokenKind = kind;
  fields_.tokenScope = scope;
  fields_.tokenClientId = clientId;
  return updated;
}

namespace {

// Null for a null record or for a record of another implementation.
const WebServerInfoImpl* Impl(const WebServerInfo* server) {
  return dynamic_cast<const WebServerInfoImpl*>(server);
}

} // namespace

int QXSetServerTokenKind(WebServerInfo* server, const wchar_t* kind, const wchar_t* scope,
                         const wchar_t* clientId) {
  try {
    auto* impl = dynamic_cast<WebServerInfoImpl*>(server);
    // A record of another implementation, or a kind that KindFromWord refuses, leaves the record
    // untouched and returns 0; any exception also becomes 0.
    if (!impl || !qx::logins::KindFromWord(TextOrEmpty(kind), true)) return 0;
    return impl->SetTokenLogin(kind, scope, clientId) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

const wchar_t* QXGetServerTokenKind(const WebServerInfo* server) {
  const auto* impl = Impl(server);
  // The pointer aims into the record's field and lasts until that field changes or the record is
  // released.
  return impl ? impl->Fields().tokenKind.c_str() : L"";
}

const wchar_t* QXGetServerTokenScope(const WebServerInfo* server) {
  const auto* impl = Impl(server);
  return impl ? impl->Fields().tokenScope.c_str() : L"";
}

const wchar_t* QXGetServerTokenClientId(const WebServerInfo* server) {
  const auto* impl = Impl(server);
  return impl ? impl->Fields().tokenClientId.c_str() : L"";
}
