/*
 * Builds and queries the index of server entries, keyed by case-folded URL. Build reads the
 * entries in document order, Append adds one entry after a build, and Invalidate empties the index
 * so the next look-up rebuilds it. Each URL bucket keeps its entries in document order, so Find
 * returns the earliest match.
 */
#include "servers/ServerKeyIndex.h"

#include "common/CaseFold.h"
#include "servers/ServerListNames.h"

namespace qx {

void ServerKeyIndex::Invalidate() {
  byUrl_.clear();
  built_ = false;
  blocked_ = false;
}

void ServerKeyIndex::Build(QXXmlNodeList& servers) {
  Invalidate();
  while (NodePtr server = NextNode(servers)) {
    // An unreadable URL stops the build here: later entries are left out, and blocked_ keeps
    // Append from adding any more.
    if (!Add(std::move(server))) break;
  }
  built_ = true;
}

void ServerKeyIndex::Append(NodePtr server) {
  if (built_ && !blocked_) Add(std::move(server));
}

bool ServerKeyIndex::Add(NodePtr server) {
  std::wstring url;
  if (ReadChildText(*server, names::Http, url) != ChildRead::Read) {
    blocked_ = true;
    return false;
  }
  Entry entry;
  entry.anyUser = SelectChild(*server, names::TokenUrl) != nullptr;
  if (!entry.anyUser) {
    std::wstring user;
    const ChildRead read = ReadChildText(*server, names::UserID, user);
    entry.userReadable = read != ChildRead::Unreadable;
    entry.foldedUser = FoldedText(user.c_str());
  }
  entry.node = std::move(server);
  byUrl_[FoldedText(url.c_str())].push_back(std::move(entry));
  return true;
}

QXXmlNode* ServerKeyIndex::Find(const wchar_t* url, const wchar_t* userId) const {
  if (!url) return nullptr;
  const auto bucket = byUrl_.find(FoldedText(url));
  if (bucket == byUrl_.end()) return nullptr;
  const std::wstring wantedUser = FoldedText(userId);
  for (const Entry& entry : bucket->second) {
    // An entry keyed by URL alone matches any user. An unreadable user ID ends the search within
    // this bucket.
    if (entry.anyUser) return entry.node.get();
    if (!entry.userReadable) return nullptr;
    if (entry.foldedUser == wantedUser) return entry.node.get();
  }
  return nullptr;
}

} // namespace qx
