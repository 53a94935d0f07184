/*
 * Changes single fields of an existing server entry, found by its record. UpdateText and
 * RewriteChild invalidate the key index, then find the entry. They either set one text child
 * through UpdateTextOf, or remove a child and let a callback append its replacement. The public
 * Update methods choose a mode for each field: URL and description are changed in place, optional
 * fields are replaced, and TokenUrl is changed in place or created.
 */
#include "servers/ServerListNames.h"
#include "servers/WebServerListImpl.h"

namespace names = qx::names;
using qx::NodePtr;
using qx::TextOrEmpty;

// Sets the text child `name` of an entry.
//   InPlace: the child must exist.
//   Replace: the child is detached and, unless the text is empty, written
//            anew at the end of the entry.
//   InPlaceOrCreate: an existing child is set in place; a missing one is made
//            as in the replace mode, so that the field can be set at all.
bool WebServerListImpl::UpdateTextOf(QXXmlNode& server, const wchar_t* name, const wchar_t* text,
                                     TextUpdate mode, int encryptionMethod) {
  text = TextOrEmpty(text);
  // Empty text forces method 0, so a field emptied in place loses its encryption attribute.
  const int method = *text ? encryptionMethod : 0;
  std::wstring stored;
  // Encryption happens before any change to the document, so a cipher failure leaves the entry
  // untouched.
  if (!EncryptText(method, text, stored)) return false;

  NodePtr child = qx::SelectChild(server, name);
  // Example: setting TokenUrl on an entry without one switches to Replace, which creates it at the
  // end. With a TokenUrl present, it is set in place and keeps its position.
  if (mode == TextUpdate::InPlaceOrCreate) mode = child ? TextUpdate::InPlace : TextUpdate::Replace;
  if (mode == TextUpdate::InPlace) {
    if (!child) return false;
  } else {
    if (child && !server.RemoveChild(child.get(), nullptr)) return false;
    // The old child is already removed, so an empty text simply deletes the field.
    if (!*text) return true;
    child = NewElement(name);
    if (!child) return false;
  }

  if (method != 0) {
    if (!child->SetAttributeNumber(names::Encryption, method)) return false;
  } else {
    child->RemoveAttribute(names::Encryption);
  }
  if (!child->SetText(stored.c_str())) return false;
  // An in-place child is already attached. A new child is appended only after its attribute and
  // text are set.
  return mode == TextUpdate::InPlace || server.AppendChild(child.get());
}

bool WebServerListImpl::UpdateText(const WebServerInfo* info, const wchar_t* name,
                                   const wchar_t* text, TextUpdate mode, int encryptionMethod) {
  try {
    // The index is invalidated first, even if the search or edit fails, because a changed URL,
    // user ID or TokenUrl changes an entry's key.
    keys_.Invalidate();
    NodePtr server = FindRecordEntry(info);
    return server && UpdateTextOf(*server, name, text, mode, encryptionMethod);
  } catch (...) {
    return false;
  }
}

bool WebServerListImpl::RewriteChild(const WebServerInfo* info, const wchar_t* name,
                                     const std::function<bool(QXXmlNode& server)>& append) {
  try {
    keys_.Invalidate();
    NodePtr server = FindRecordEntry(info);
    if (!server) return false;
    // The old child is removed before append runs, so if append fails the entry is left without
    // that child.
    if (NodePtr child = qx::SelectChild(*server, name))
      if (!server->RemoveChild(child.get(), nullptr)) return false;
    return append(*server);
  } catch (...) {
    return false;
  }
}

bool WebServerListImpl::UpdateServerUrl(const WebServerInfo* info, const wchar_t* url) {
  return UpdateText(info, names::Http, url, TextUpdate::InPlace);
}

bool WebServerListImpl::UpdateTokenUrl(const WebServerInfo* info, const wchar_t* url) {
  return UpdateText(info, names::TokenUrl, url, TextUpdate::InPlaceOrCreate);
}

bool WebServerListImpl::UpdateTokenField(const WebServerInfo* info, const wchar_t* name,
                                         const wchar_t* text) {
  return UpdateText(info, name, text, TextUpdate::Replace);
}

bool WebServerListImpl::UpdateDescription(const WebServerInfo* info, const wchar_t* description) {
  return UpdateText(info, names::Description, description, TextUpdate::InPlace);
}

bool WebServerListImpl::UpdateUserID(const WebServerInfo* info, const wchar_t* userId) {
  return UpdateText(info, names::UserID, userId, TextUpdate::Replace);
}

bool WebServerListImpl::UpdatePassword(const WebServerInfo* info, const wchar_t* password,
                                       int encryptionMethod) {
  // StoredMethod maps a method without an encryptor to 1 before UpdateTextOf writes the attribute.
  return UpdateText(info, names::Password, password, TextUpdate::Replace,
                    StoredMethod(encryptionMethod));
}

bool WebServerListImpl::UpdateTimeouts(const WebServerInfo* info, const WebTimeouts& timeouts) {
  return RewriteChild(info, names::Timeouts,
                      [&](QXXmlNode& server) { return AppendTimeouts(server, timeouts); });
}

bool WebServerListImpl::UpdatePixelLimits(const WebServerInfo* info, const PixelLimits& limits) {
  return RewriteChild(info, names::PixelLimits,
                      [&](QXXmlNode& server) { return AppendPixelLimits(server, limits); });
}

bool WebServerListImpl::UpdateGeocodeService(const WebServerInfo* info, int service,
                                             const wchar_t* name) {
  if (!geocodeFields_) return false;
  try {
    keys_.Invalidate();
    NodePtr server = FindRecordEntry(info);
    if (!server) return false;
    NodePtr number = qx::SelectChild(*server, names::GeocodeService);
    // GeocodeService must already exist and is set in place. A null name leaves GeocodeServiceName
    // alone; a given name is set in place, or created if missing.
    if (!number || !number->SetTextNumber(service)) return false;
    return !name ||
           UpdateTextOf(*server, names::GeocodeServiceName, name, TextUpdate::InPlaceOrCreate, 0);
  } catch (...) {
    return false;
  }
}

bool WebServerListImpl::UpdateWFSVersion(const WebServerInfo* info, int version) {
  if (!wfsFields_) return false;
  return RewriteChild(info, names::WFSVersion, [&](QXXmlNode& server) {
    return AppendNumber(server, names::WFSVersion, version);
  });
}

bool WebServerListImpl::UpdateOverrideCoordinateOrder(const WebServerInfo* info, bool value) {
  return RewriteChild(info, names::OverrideCoordinateOrder, [&](QXXmlNode& server) {
    // The flag is always written as a new element at the end of the entry, whether it is true or
    // false.
    NodePtr child = NewElement(names::OverrideCoordinateOrder);
    return child && child->SetTextBool(value) && server.AppendChild(child.get());
  });
}
