#pragma once

// The host's list of configured web servers of one kind, kept in one XML file.
//
// The list edits its document in memory; nothing reaches the file before
// Save. An entry is keyed by its server URL and user ID, compared without
// regard to case; an entry with a token URL is keyed by its URL alone.
//
// Encryption methods (the `int` of the add operations and of
// WebServerInfo::SetPassword): 1 stores a password as cipher text under the
// list's pass phrase (see QXSetServerListPassPhrase). Passwords are never
// written in clear: a password given with any other method is stored as with
// method 1, which every reader of the file decrypts.
//
// Records handed out through the out arguments belong to the caller, who
// releases them before the list.

#include <quorvex/Export.h>
#include <quorvex/servers/WebServerInfo.h>
#include <quorvex/transport/WebTimeouts.h>

class QX_EXPORT WebServerList {
public:
  // A list opened on `fileName`, whose document element must be named
  // `rootName`. A missing, unreadable or empty (0-byte) file opens as an
  // empty list; a file that is not well-formed, or whose document element has
  // another name, gives null and is left untouched.
  static WebServerList* Create(const wchar_t* fileName, const wchar_t* rootName, bool geocodeFields,
                               bool wfsFields);

  virtual ~WebServerList();
  virtual void Release() = 0;

  // New records owned by this list's caller; the document is not touched.
  virtual bool CreateWFSServerInfo(WebServerInfo** info, int wfsVersion,
                                   bool overrideCoordinateOrder, const wchar_t* url,
                                   const wchar_t* description, const wchar_t* userId,
                                   const wchar_t* password, const WebTimeouts* timeouts,
                                   const wchar_t* tokenUrl) = 0;
  virtual bool CreateGeocodeServerInfo(WebServerInfo** info, int geocodeService,
                                       const wchar_t* serviceName, const wchar_t* url,
                                       const wchar_t* description, const wchar_t* userId,
                                       const wchar_t* password, const WebTimeouts* timeouts,
                                       const wchar_t* tokenUrl) = 0;
  virtual bool CreateWMSServerInfo(WebServerInfo** info, bool overrideCoordinateOrder,
                                   const wchar_t* url, const wchar_t* description,
                                   const wchar_t* userId, const wchar_t* password,
                                   const WebTimeouts* timeouts, PixelLimits limits,
                                   const wchar_t* tokenUrl) = 0;

  virtual bool AddServerFromInfo(const WebServerInfo* info, int encryptionMethod) = 0;
  virtual bool AddWFSServer(int wfsVersion, const wchar_t* url, const wchar_t* description,
                            const wchar_t* userId, const wchar_t* password,
                            const WebTimeouts* timeouts, int encryptionMethod,
                            const wchar_t* tokenUrl) = 0;
  virtual bool AddGeocodeServer(int geocodeService, const wchar_t* serviceName, const wchar_t* url,
                                const wchar_t* description, const wchar_t* userId,
                                const wchar_t* password, const WebTimeouts* timeouts,
                                int encryptionMethod, const wchar_t* tokenUrl) = 0;
  virtual bool AddWMSServer(const wchar_t* url, const wchar_t* description, const wchar_t* userId,
                            const wchar_t* password, const WebTimeouts* timeouts,
                            PixelLimits limits, int encryptionMethod, const wchar_t* tokenUrl) = 0;
  virtual bool RemoveServer(const WebServerInfo* info) = 0;

  // Walks the entries in file order. An entry that cannot be read makes
  // GetNextServer return false once; the next call moves past it. Adding or
  // removing a server ends the walk.
  virtual bool GetFirstServer(WebServerInfo** info) = 0;
  virtual bool GetNextServer(WebServerInfo** info) = 0;

  virtual bool SetDefaultServer(const WebServerInfo* info) = 0;
  virtual bool GetDefaultServer(WebServerInfo** info) = 0;
  // Writes the document to the list's file, replacing it whole or not at
  // all. A file made here is readable and writable by its owner only; an
  // existing one keeps its permissions.
  virtual bool Save() = 0;
  virtual bool ContainsServer(const wchar_t* url, const wchar_t* userId) = 0;
  virtual bool GetServer(WebServerInfo** info, const wchar_t* url, const wchar_t* userId) = 0;
  // Fails for a null URL, description or time-outs pointer, and files the
  // duplicate-server report (code 7) when an entry with the key exists.
  virtual bool AddServer(const wchar_t* url, const wchar_t* description, const wchar_t* userId,
                         const wchar_t* password, const WebTimeouts* timeouts, PixelLimits limits,
                         int geocodeService, const wchar_t* geocodeServiceName,
                         int encryptionMethod, int wfsVersion, const wchar_t* tokenUrl) = 0;
};

// Sets the 16-character pass phrase under which lists opened afterwards
// encrypt and decrypt passwords; null restores the built-in one, which every
// existing list file uses. Returns false, changing nothing, for a pass phrase
// that is not exactly 16 bytes long.
extern "C" QX_EXPORT bool QXSetServerListPassPhrase(const char* passPhrase);
