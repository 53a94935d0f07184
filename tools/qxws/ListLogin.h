#pragma once

// --server-list KIND:FILE: the login of the server list entry whose URL is
// the longest prefix of the address fetched (same scheme, host and port).

#include <quorvex/WebServiceUtil.h>

#include <memory>
#include <optional>
#include <string>

namespace qxws {

struct ListLogin {
  struct Releaser {
    template <class T> void operator()(T* object) const { object->Release(); }
  };
  // The record is released before its list.
  std::unique_ptr<WebServerList, Releaser> list;
  std::unique_ptr<WebServerInfo, Releaser> server;
  ListLogin() = default;
  ListLogin(ListLogin&&) = default;
  ListLogin& operator=(ListLogin&&) = default;
  ~ListLogin() { server.reset(); }
};

// Throws UsageError for a choice that is not KIND:FILE or a list that cannot
// be opened; nullopt, after saying so on standard error, when no entry
// matches `url`.
std::optional<ListLogin> FindListLogin(const std::string& choice, const std::string& url);

// The same in two steps, for many URLs of one list: the list of `choice`
// (its file name in `file`), then the entry of each URL, null after saying
// so on standard error. Entries are released before their list.
std::unique_ptr<WebServerList, ListLogin::Releaser> OpenListLogins(const std::string& choice,
                                                                   std::string& file);
std::unique_ptr<WebServerInfo, ListLogin::Releaser>
FindEntry(WebServerList& list, const std::string& file, const std::string& url);

} // namespace qxws
