/*
 * Declares the list implementation of WebServerList: the public interface methods, the Update
 * methods its records call from their setters, and private helpers that find, read and write
 * server entries of the XML document. Passwords are stored through an encryptor chosen by method
 * number. All entries live in document_ and are reached through root_; iteration_ and keys_ hold
 * nodes of it, so they must be dropped before the document goes.
 */
#pragma once

#include "servers/Encryptor.h"
#include "servers/ServerFields.h"
#include "servers/ServerKeyIndex.h"
#include "servers/ServerNodes.h"

#include <quorvex/servers/WebServerList.h>

#include <functional>
#include <map>
#include <string>

class WebServerListImpl : public WebServerList {
public:
  // Thrown by the constructor and turned into null by WebServerList::Create.
  enum eCreateError { CreateFailed = 0 };

  // Opens the list; throws eCreateError when it cannot.
  WebServerListImpl(const wchar_t* fileName, const wchar_t* rootName, bool geocodeFields,
                    bool wfsFields);
  ~WebServerListImpl() override;

  void Release() override;

  bool CreateWFSServerInfo(WebServerInfo** info, int wfsVersion, bool overrideCoordinateOrder,
                           const wchar_t* url, const wchar_t* description, const wchar_t* userId,
                           const wchar_t* password, const WebTimeouts* timeouts,
                           const wchar_t* tokenUrl) override;
  bool CreateGeocodeServerInfo(WebServerInfo** info, int geocodeService, const wchar_t* serviceName,
                               const wchar_t* url, const wchar_t* description,
                               const wchar_t* userId, const wchar_t* password,
                               const WebTimeouts* timeouts, const wchar_t* tokenUrl) override;
  bool CreateWMSServerInfo(WebServerInfo** info, bool overrideCoordinateOrder, const wchar_t* url,
                           const wchar_t* description, const wchar_t* userId,
                           const wchar_t* password, const WebTimeouts* timeouts, PixelLimits limits,
                           const wchar_t* tokenUrl) override;

  bool AddServerFromInfo(const WebServerInfo* info, int encryptionMethod) override;
  bool AddWFSServer(int wfsVersion, const wchar_t* url, const wchar_t* description,
                    const wchar_t* userId, const wchar_t* password, const WebTimeouts* timeouts,
                    int encryptionMethod, const wchar_t* tokenUrl) override;
  bool AddGeocodeServer(int geocodeService, const wchar_t* serviceName, const wchar_t* url,
                        const wchar_t* description, const wchar_t* userId, const wchar_t* password,
                        const WebTimeouts* timeouts, int encryptionMethod,
                        const wchar_t* tokenUrl) override;
  bool AddWMSServer(const wchar_t* url, const wchar_t* description, const wchar_t* userId,
                    const wchar_t* password, const WebTimeouts* timeouts, PixelLimits limits,
                    int encryptionMethod, const wchar_t* tokenUrl) override;
  bool RemoveServer(const WebServerInfo* info) override;
  bool GetFirstServer(WebServerInfo** info) override;
  bool GetNextServer(WebServerInfo** info) override;
  bool SetDefaultServer(const WebServerInfo* info) override;
  bool GetDefaultServer(WebServerInfo** info) override;
  bool Save() override;
  bool ContainsServer(const wchar_t* url, const wchar_t* userId) override;
  bool GetServer(WebServerInfo** info, const wchar_t* url, const wchar_t* userId) override;
  // Each Add method ends here; it refuses a URL and user ID pair already in the list.
  bool AddServer(const wchar_t* url, const wchar_t* description, const wchar_t* userId,
                 const wchar_t* password, const WebTimeouts* timeouts, PixelLimits limits,
                 int geocodeService, const wchar_t* geocodeServiceName, int encryptionMethod,
                 int wfsVersion, const wchar_t* tokenUrl) override;

  // Owner operations of the records: each finds the record's entry by its
  // current URL, description and user ID and changes one field of it.
  bool UpdateServerUrl(const WebServerInfo* info, const wchar_t* url);
  bool UpdateTokenUrl(const WebServerInfo* info, const wchar_t* url);
  bool UpdateDescription(const WebServerInfo* info, const wchar_t* description);
  bool UpdateUserID(const WebServerInfo* info, const wchar_t* userId);
  bool UpdatePassword(const WebServerInfo* info, const wchar_t* password, int encryptionMethod);
  bool UpdateTimeouts(const WebServerInfo* info, const WebTimeouts& timeouts);
  bool UpdatePixelLimits(const WebServerInfo* info, const PixelLimits& limits);
  bool UpdateGeocodeService(const WebServerInfo* info, int service, const wchar_t* name);
  bool UpdateWFSVersion(const WebServerInfo* info, int version);
  bool UpdateOverrideCoordinateOrder(const WebServerInfo* info, bool value);
  // TokenKind, TokenScope or TokenClientId; an empty text removes it.
  bool UpdateTokenField(const WebServerInfo* info, const wchar_t* name, const wchar_t* text);
  // The client certificate file of the record's entry (ServerClientCertificate.cpp).
  bool UpdateClientCertificate(const WebServerInfo* info, const wchar_t* file);
  bool ClientCertificateOf(const WebServerInfo* info, std::wstring& file);

private:
  enum class TextUpdate { InPlace, Replace, InPlaceOrCreate };

  // Searches.
  // The entry is owned by the key index and valid until the list changes.
  QXXmlNode* FindKeyEntry(const wchar_t* url, const wchar_t* userId);
  // The record's entry as an owned handle, matched by its current URL, description and user ID;
  // null when none matches.
  qx::NodePtr FindRecordEntry(const WebServerInfo* info);
  // The entry holding a Default child, as SetDefaultServer marks it, or null.
  qx::NodePtr FindDefaultEntry();
  // A node list of the server entries, walked by GetFirstServer and GetNextServer.
  qx::NodeListPtr SelectServers();

  // Reading and writing entries.
  bool ReadEntry(QXXmlNode& server, qx::ServerFields& fields);
  // Makes a new record from the entry into *info, which the caller then releases.
  bool ReadEntryInto(QXXmlNode& server, WebServerInfo** info);
  bool MakeRecord(WebServerInfo** info, qx::ServerFields fields);
  // A new element of the document, not yet attached to any parent.
  qx::NodePtr NewElement(const wchar_t* name);
  bool AppendText(QXXmlNode& parent, const wchar_t* name, const wchar_t* text);
  bool AppendNumber(QXXmlNode& parent, const wchar_t* name, double value);
  bool AppendPassword(QXXmlNode& server, const std::wstring& password, int encryptionMethod);
  bool AppendTimeouts(QXXmlNode& server, const WebTimeouts& timeouts);
  bool AppendPixelLimits(QXXmlNode& server, const PixelLimits& limits);
  // Writes every field of a new entry; AddServer calls it before the entry joins the root.
  bool FillEntry(QXXmlNode& server, const qx::ServerFields& fields, int encryptionMethod);

  // Updates of one field.
  bool UpdateText(const WebServerInfo* info, const wchar_t* name, const wchar_t* text,
                  TextUpdate mode, int encryptionMethod = 0);
  bool UpdateTextOf(QXXmlNode& server, const wchar_t* name, const wchar_t* text, TextUpdate mode,
                    int encryptionMethod);
  // Removes the entry's child `name` and lets `append` write it anew.
  bool RewriteChild(const WebServerInfo* info, const wchar_t* name,
                    const std::function<bool(QXXmlNode& server)>& append);

  // Passwords: the method under which a password is stored, and the cipher.
  int StoredMethod(int encryptionMethod) const;
  bool EncryptText(int method, const std::wstring& text, std::wstring& result) const;
  std::wstring DecryptText(int method, const std::wstring& text) const;

  // Resetting a null list does nothing, so any change may call this whether or not an iteration is
  // open.
  void EndIteration() { iteration_.reset(); }

  // Created in the constructor; every node below belongs to it.
  std::unique_ptr<QXXmlDocument> document_;
  // The document element, loaded from the file or created when the file gave none.
  qx::NodePtr root_;
  // Null while no iteration is open.
  qx::NodeListPtr iteration_;
  // The path that Save writes to; never empty after construction.
  std::wstring fileName_;
  bool geocodeFields_;
  bool wfsFields_;
  // Keyed by encryption method: 0 holds null and 1 the TEA encryptor.
  std::map<int, EncryptorPtr> encryptors_;
  // Holds nodes of document_, so it goes first.
  qx::ServerKeyIndex keys_;
};
