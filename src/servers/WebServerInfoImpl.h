/*
 * Declares the server record that the list hands out. Getters return views of the fields_ copy,
 * setters route through the owning WebServerListImpl, and the token and certificate members serve
 * list-side code that reaches the record's fields directly. Returned text pointers point into
 * fields_ and last until the matching setter runs or the record is released.
 */
#pragma once

#include "servers/ServerFields.h"

#include <quorvex/servers/WebServerInfo.h>

// A forward declaration is enough, as the record keeps only a pointer to the list.
class WebServerListImpl;

class WebServerInfoImpl : public WebServerInfo {
public:
  WebServerInfoImpl(WebServerListImpl* owner, qx::ServerFields fields);

  void Release() override;
  bool CanChangeKey(const wchar_t* url, const wchar_t* userId) const override;

  const wchar_t* GetServerUrl() const override { return fields_.url.c_str(); }
  bool SetServerUrl(const wchar_t* url) override;
  const wchar_t* GetTokenUrl() const override { return fields_.tokenUrl.c_str(); }
  bool SetTokenUrl(const wchar_t* url) override;
  const wchar_t* GetDescription() const override { return fields_.description.c_str(); }
  bool SetDescription(const wchar_t* description) override;
  // Returns the address of the stored struct, not a copy; SetTimeouts overwrites what it points
  // to.
  const WebTimeouts* GetTimeouts() const override { return &fields_.timeouts; }
  bool SetTimeouts(const WebTimeouts& timeouts) override;
  const PixelLimits* GetPixelLimits() const override { return &fields_.limits; }
  bool SetPixelLimits(const PixelLimits& limits) override;
  const wchar_t* GetUserID() const override { return fields_.userId.c_str(); }
  bool SetUserID(const wchar_t* userId) override;
  const wchar_t* GetPassword() const override { return fields_.password.c_str(); }
  bool SetPassword(const wchar_t* password, int encryptionMethod) override;
  int GetGeocodeService() const override { return fields_.geocodeService; }
  const wchar_t* GetGeocodeServiceName() const override {
    return fields_.geocodeServiceName.c_str();
  }
  bool SetGeocodeService(int service, const wchar_t* name) override;
  int GetWFSVersion() const override { return fields_.wfsVersion; }
  bool SetWFSVersion(int version) override;
  bool GetOverrideCoordinateOrder() const override { return fields_.overrideCoordinateOrder; }
  bool SetOverrideCoordinateOrder(bool value) override;

  // The token kind, scope and client id: the record takes them, the list's
  // entry is updated; false when the entry could not be.
  bool SetTokenLogin(const wchar_t* kind, const wchar_t* scope, const wchar_t* clientId);
  // The client certificate file, as the list's entry was just given it.
  void KeepClientCertificate(const wchar_t* file) { fields_.clientCertificate = file; }
  // Read-only access to all stored fields, used by the token-kind getters.
  const qx::ServerFields& Fields() const { return fields_; }

private:
  WebServerListImpl* owner_; // not owned; outlives the record
  // The record's own copy; after a failed list update it holds the new value while the XML entry
  // keeps the old one.
  qx::ServerFields fields_;
};
