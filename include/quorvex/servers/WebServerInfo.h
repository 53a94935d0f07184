#pragma once

// One configured web server, as a record handed out by its WebServerList.
//
// Every setter first asks the owning list to change the server's entry in
// the list's document, then stores the new value in the record whatever the
// list answered, and returns the list's answer. A record must be released
// before its list. Texts returned by the getters stay valid until the field
// changes or the record is destroyed. A null text given to a setter counts as
// the empty text.

#include <quorvex/transport/WebTimeouts.h>

// Largest image a map-image server answers, in pixels; negative means not set.
struct PixelLimits {
  int Width;
  int Height;
};

class WebServerInfo {
public:
  virtual ~WebServerInfo() = default;
  virtual void Release() = 0;

  // Whether the record may take this URL and user ID without colliding with
  // another entry of its list.
  virtual bool CanChangeKey(const wchar_t* url, const wchar_t* userId) const = 0;

  virtual const wchar_t* GetServerUrl() const = 0;
  virtual bool SetServerUrl(const wchar_t* url) = 0;
  virtual const wchar_t* GetTokenUrl() const = 0;
  virtual bool SetTokenUrl(const wchar_t* url) = 0;
  virtual const wchar_t* GetDescription() const = 0;
  virtual bool SetDescription(const wchar_t* description) = 0;
  virtual const WebTimeouts* GetTimeouts() const = 0;
  virtual bool SetTimeouts(const WebTimeouts& timeouts) = 0;
  virtual const PixelLimits* GetPixelLimits() const = 0;
  virtual bool SetPixelLimits(const PixelLimits& limits) = 0;
  virtual const wchar_t* GetUserID() const = 0;
  virtual bool SetUserID(const wchar_t* userId) = 0;
  // The password in plain text.
  virtual const wchar_t* GetPassword() const = 0;
  // `encryptionMethod` as for WebServerList::AddServer.
  virtual bool SetPassword(const wchar_t* password, int encryptionMethod) = 0;
  virtual int GetGeocodeService() const = 0;
  // Meaningful only when the geocode service is 2.
  virtual const wchar_t* GetGeocodeServiceName() const = 0;
  // The record keeps `name` only for service 2; for other services it keeps
  // the name it had.
  virtual bool SetGeocodeService(int service, const wchar_t* name) = 0;
  virtual int GetWFSVersion() const = 0;
  virtual bool SetWFSVersion(int version) = 0;
  virtual bool GetOverrideCoordinateOrder() const = 0;
  virtual bool SetOverrideCoordinateOrder(bool value) = 0;
};
