/*
 * Builds a server entry in a list file inside its own temporary directory and fetches a URL
 * through a channel that carries that entry's login. The constructor adds the server, reads its
 * record back by URL and user, and sets a token kind only when one is given. Any failure throws,
 * and the destructor releases what was obtained. FetchFor writes the answer into a temporary file
 * and reads it back as the body.
 */
#include "LoginTestSupport.h"

#include "ServerProcess.h"

#include <stdexcept>

namespace qx::test {

ServerEntry::ServerEntry(const EntryFields& fields) {
  m_list = WebServerList::Create(ListFile().c_str(), L"WMSServers", false, false);
  if (!m_list) throw std::runtime_error("no list");
  const WebTimeouts timeouts{-1, -1, -1};
  if (!m_list->AddWMSServer(fields.url.c_str(), L"test entry", fields.user.c_str(),
                            fields.password.c_str(), &timeouts, PixelLimits{-1, -1}, 1,
                            fields.tokenUrl.c_str()) ||
      !m_list->GetServer(&m_record, fields.url.c_str(), fields.user.c_str()))
    throw std::runtime_error("entry not added");
  // The scope goes along with the kind even when it is empty.
  if (!fields.kind.empty() &&
      !QXSetServerTokenKind(m_record, fields.kind.c_str(), fields.scope.c_str(), nullptr))
    throw std::runtime_error("kind not set");
}

ServerEntry::~ServerEntry() {
  // The record is released before the list it was read from.
  if (m_record) m_record->Release();
  if (m_list) m_list->Release();
}

Fetched FetchFor(const ServerEntry& entry, const std::wstring& url) {
  Fetched fetched;
  const WebCommunicatePtr channel(WebCommunicate::Create(url.c_str(), nullptr, true));
  // A channel or login that cannot be set up leaves the defaults: not ok, RequestFailed and an
  // empty body.
  if (!channel) return fetched;
  if (!QXUseServerLogin(channel.get(), entry.Record())) return fetched;
  const TempDir dir;
  const std::wstring file = Widen(dir.File("answer"));
  fetched.ok = channel->GetToFile(L"", file.c_str(), nullptr, &fetched.status);
  // The file is read even when GetToFile returned false, so an error answer's body can still be
  // checked.
  fetched.body = ReadWholeFile(dir.File("answer"));
  return fetched;
}

} // namespace qx::test
