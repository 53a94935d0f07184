/*
 * Implements one server record as a copy of its fields plus a pointer to the owning list. Each
 * setter first has the list rewrite the matching XML entry, then stores the value in the record
 * whether or not that worked, and returns the list's result. With no owner the result is false but
 * the record still changes, except in SetGeocodeService. CanChangeKey tells whether a new URL and
 * user ID pair would clash with another entry.
 */
#include "servers/WebServerInfoImpl.h"

#include "common/WipedText.h"
#include "servers/WebServerListImpl.h"

#include <utility>

using qx::TextOrEmpty;

WebServerInfoImpl::WebServerInfoImpl(WebServerListImpl* owner, qx::ServerFields fields)
    : owner_(owner), fields_(std::move(fields)) {}

void WebServerInfoImpl::Release() {
  delete this;
}

// Example: keeping both the URL and the user ID is allowed; keeping the URL while a token URL is
// set allows any user ID; any other pair is allowed only when the list holds no server under it,
// and never without an owner.
bool WebServerInfoImpl::CanChangeKey(const wchar_t* url, const wchar_t* userId) const {
  const std::wstring_view newUrl = TextOrEmpty(url);
  if (newUrl == fields_.url) {
    if (std::wstring_view(TextOrEmpty(userId)) == fields_.userId) return true;
    if (!fields_.tokenUrl.empty()) return true;
  }
  return owner_ && !owner_->ContainsServer(url, userId);
}

// Each setter asks the list first, because the list finds the entry by the
// record's current URL, description and user ID.

bool WebServerInfoImpl::SetServerUrl(const wchar_t* url) {
  url = TextOrEmpty(url);
  const bool updated = owner_ && owner_->UpdateServerUrl(this, url);
  fields_.url = url;
  return updated;
}

bool WebServerInfoImpl::SetTokenUrl(const wchar_t* url) {
  url = TextOrEmpty(url);
  const bool updated = owner_ && owner_->UpdateTokenUrl(this, url);
  fields_.tokenUrl = url;
  return updated;
}

bool WebServerInfoImpl::SetDescription(const wchar_t* description) {
  description = TextOrEmpty(description);
  const bool updated = owner_ && owner_->UpdateDescription(this, description);
  fields_.description = description;
  return updated;
}

bool WebServerInfoImpl::SetTimeouts(const WebTimeouts& timeouts) {
  const bool updated = owner_ && owner_->UpdateTimeouts(this, timeouts);
  fields_.timeouts = timeouts;
  return updated;
}

bool WebServerInfoImpl::SetPixelLimits(const PixelLimits& limits) {
  const bool updated = owner_ && owner_->UpdatePixelLimits(this, limits);
  fields_.limits = limits;
  return updated;
}

bool WebServerInfoImpl::SetUserID(const wchar_t* userId) {
  userId = TextOrEmpty(userId);
  const bool updated = owner_ && owner_->UpdateUserID(this, userId);
  fields_.userId = userId;
  return updated;
}

bool WebServerInfoImpl::SetPassword(const wchar_t* password, int encryptionMethod) {
  password = TextOrEmpty(password);
  const bool updated = owner_ && owner_->UpdatePassword(this, password, encryptionMethod);
  // The old password goes to qx::WipeText before the assignment, while its buffer still holds it.
  qx::WipeText(fields_.password);
  fields_.password = password;
  return updated;
}

bool WebServerInfoImpl::SetGeocodeService(int service, const wchar_t* name) {
  // Unlike the other setters, a record without an owner is left unchanged here.
  if (!owner_) return false;
  const bool updated = owner_->UpdateGeocodeService(this, service, name);
  fields_.geocodeService = service;
  // The name is stored only for service 2; for any other service the record keeps its previous
  // name.
  if (service == 2) fields_.geocodeServiceName = TextOrEmpty(name);
  return updated;
}

bool WebServerInfoImpl::SetWFSVersion(int version) {
  const bool updated = owner_ && owner_->UpdateWFSVersion(this, version);
  fields_.wfsVersion = version;
  return updated;
}

bool WebServerInfoImpl::SetOverrideCoordinateOrder(bool value) {
  const bool updated = owner_ && owner_->UpdateOverrideCoordinateOrder(this, value);
  fields_.overrideCoordinateOrder = value;
  return updated;
}
