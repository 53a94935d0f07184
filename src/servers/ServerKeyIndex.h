#pragma once

// The server list's entries by key (URL and user ID, without regard to case),
// so that finding a server does not read every entry.

#include "servers/ServerNodes.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace qx {

class ServerKeyIndex {
public:
  bool Built() const { return built_; }
  // Forgets every entry; the next look-up reads the list again.
  void Invalidate();
  // Reads the key of each entry of `servers` in document order.
  void Build(QXXmlNodeList& servers);
  // Takes note of an entry appended after every other one.
  void Append(NodePtr server);
  // The first entry in document order with this key, or null; null as well
  // when an unreadable entry comes first. Valid until the list changes.
  QXXmlNode* Find(const wchar_t* url, const wchar_t* userId) const;

private:
  struct Entry {
    NodePtr node;
    bool anyUser = false;     // keyed by its URL alone
    bool userReadable = true; // false: a look-up reaching it finds nothing
    std::wstring foldedUser;
  };
  // False when the entry's URL cannot be read.
  bool Add(NodePtr server);

  bool built_ = false;
  // An entry whose URL cannot be read ends every look-up that reaches it,
  // so entries after it are never found.
  bool blocked_ = false;
  std::unordered_map<std::wstring, std::vector<Entry>> byUrl_;
};

} // namespace qx
