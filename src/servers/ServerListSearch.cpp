#include "servers/ServerListNames.h"
#include "servers/WebServerListImpl.h"

#include <quorvex/utility/Tovek.h>

namespace names = qx::names;
using qx::ChildRead;
using qx::NodeListPtr;
using qx::NodePtr;

NodeListPtr WebServerListImpl::SelectServers() {
  QXXmlNodeList* list = nullptr;
  if (!root_->SelectNodes(names::Server, list)) {
    delete list;
    return nullptr;
  }
  return NodeListPtr(list);
}

// Keyed by URL and user ID without regard to case; an entry with a TokenUrl
// element by its URL alone, and one without UserID has the empty user ID.
QXXmlNode* WebServerListImpl::FindKeyEntry(const wchar_t* url, const wchar_t* userId) {
  if (!url) return nullptr;
  if (!keys_.Built()) {
    NodeListPtr servers = SelectServers();
    if (!servers) return nullptr;
    keys_.Build(*servers);
  }
  return keys_.Find(url, userId);
}

// The entry whose URL, description and user ID are the record's, each
// compared without regard to case.
NodePtr WebServerListImpl::FindRecordEntry(const WebServerInfo* info) {
  if (!info) return nullptr;
  NodeListPtr servers = SelectServers();
  if (!servers) return nullptr;
  while (NodePtr server = qx::NextNode(*servers)) {
    std::wstring url;
    std::wstring description;
    if (qx::ReadChildText(*server, names::Http, url) != ChildRead::Read ||
        qx::ReadChildText(*server, names::Description, description) != ChildRead::Read)
      return nullptr;
    if (!Tovek::striequ(url.c_str(), info->GetServerUrl()) ||
        !Tovek::striequ(description.c_str(), info->GetDescription()))
      continue;
    std::wstring userId;
    const ChildRead user = qx::ReadChildText(*server, names::UserID, userId);
    if (user == ChildRead::Unreadable) return nullptr;
    if (Tovek::striequ(userId.c_str(), info->GetUserID())) return server;
  }
  return nullptr;
}

NodePtr WebServerListImpl::FindDefaultEntry() {
  QXXmlNodeList* list = nullptr;
  if (!root_->SelectNodes(names::ServerDefault, list)) {
    delete list;
    return nullptr;
  }
  NodeListPtr marks(list);
  NodePtr mark = qx::NextNode(*marks);
  if (!mark) return nullptr;
  QXXmlNode* server = nullptr;
  if (!mark->GetParent(server)) {
    delete server;
    return nullptr;
  }
  return NodePtr(server);
}
