// The client certificate file of a server entry: the child ClientCertificate
// of its Server element.

#include "servers/ServerListNames.h"
#include "servers/WebServerInfoImpl.h"
#include "servers/WebServerListImpl.h"

#include <quorvex/servers/ServerCertificates.h>

#include <cwchar>

namespace {

WebServerListImpl* ImplOf(WebServerList* list) {
  return dynamic_cast<WebServerListImpl*>(list);
}

} // namespace

bool WebServerListImpl::UpdateClientCertificate(const WebServerInfo* info, const wchar_t* file) {
  if (!UpdateText(info, qx::names::ClientCertificate, file, TextUpdate::Replace)) return false;
  // The record stands for the entry in the requests made for it, so it
  // takes the new file too; records are made by a list, never const.
  if (auto* record = dynamic_cast<WebServerInfoImpl*>(const_cast<WebServerInfo*>(info)))
    record->KeepClientCertificate(qx::TextOrEmpty(file));
  return true;
}

bool WebServerListImpl::ClientCertificateOf(const WebServerInfo* info, std::wstring& file) {
  try {
    file.clear();
    qx::NodePtr server = FindRecordEntry(info);
    if (!server) return false;
    return qx::ReadChildText(*server, qx::names::ClientCertificate, file) !=
           qx::ChildRead::Unreadable;
  } catch (...) {
    return false;
  }
}

extern "C" int QXSetServerClientCertificate(WebServerList* list, const WebServerInfo* server,
                                            const wchar_t* file) {
  try {
    WebServerListImpl* impl = ImplOf(list);
    if (!impl || !server) return 0;
    if (file && std::wcspbrk(file, L"\r\n")) return 0;
    return impl->UpdateClientCertificate(server, file) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

extern "C" size_t QXGetServerClientCertificate(WebServerList* list, const WebServerInfo* server,
                                               wchar_t* buffer, size_t size) {
  try {
    WebServerListImpl* impl = ImplOf(list);
    std::wstring file;
    if (!impl || !server || !impl->ClientCertificateOf(server, file) || file.empty()) {
      if (buffer && size > 0) buffer[0] = L'\0';
      return 0;
    }
    if (!buffer || size <= file.size()) return file.size() + 1;
    std::wmemcpy(buffer, file.c_str(), file.size() + 1);
    return file.size();
  } catch (...) {
    return 0;
  }
}
