#pragma once

// A server entry in a list file of its own, its record handed to channels,
// and a fetch through such a channel.

#include "TestServers.h"
#include "TransportTestSupport.h"

#include <quorvex/logins/ServerLogins.h>
#include <quorvex/servers/WebServerList.h>

#include <string>

namespace qx::test {

struct EntryFields {
  std::wstring url;
  std::wstring tokenUrl;
  std::wstring user;
  std::wstring password;
  std::wstring kind; // TokenKind; empty: none
  std::wstring scope;
};

class ServerEntry {
public:
  explicit ServerEntry(const EntryFields& fields);
  ~ServerEntry();
  ServerEntry(const ServerEntry&) = delete;
  ServerEntry& operator=(const ServerEntry&) = delete;
  WebServerInfo* Record() const { return m_record; }
  std::wstring ListFile() const { return Widen(m_dir.File("servers.xml")); }

private:
  TempDir m_dir;
  WebServerList* m_list = nullptr;
  WebServerInfo* m_record = nullptr;
};

struct Fetched {
  bool ok = false;
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  std::string body;
};

// GET of `url` through a new channel that carries `entry`'s login.
Fetched FetchFor(const ServerEntry& entry, const std::wstring& url);

} // namespace qx::test
