#include "InternetTestSupport.h"

#include <cstring>

namespace qx::test {
namespace {

int Answer(QXPrompt* prompt, void* data) {
  auto* script = static_cast<ScriptedPrompts*>(data);
  SeenPrompt seen;
  seen.kind = prompt->kind;
  if (prompt->kind == QXPromptCredentials) {
    const QXCredentialPrompt& c = prompt->credentials;
    seen.server = c.server;
    seen.port = c.port;
    seen.isProxy = c.isProxy != 0;
    seen.scheme = c.scheme;
    seen.realm = c.realm;
    seen.isEncrypted = c.isEncrypted != 0;
    seen.attempt = c.attempt;
    if (script->accept) {
      std::strncpy(c.userName, script->user.c_str(), c.userNameSize - 1);
      std::strncpy(c.password, script->password.c_str(), c.passwordSize - 1);
    }
  } else if (QXClientCertificatePrompt* client = QXGetClientCertificatePrompt(prompt)) {
    seen.server = client->server;
    seen.port = client->port;
    seen.offeredFile = client->certificateFile;
    if (script->accept) {
      std::strncpy(client->certificateFile, script->certificateFile.c_str(),
                   client->certificateFileSize - 1);
      std::strncpy(client->keyFile, script->keyFile.c_str(), client->keyFileSize - 1);
      std::strncpy(client->passphrase, script->passphrase.c_str(), client->passphraseSize - 1);
    }
  } else {
    const QXCertificatePrompt& c = prompt->certificate;
    seen.server = c.server;
    seen.port = c.port;
    seen.error = c.error;
    seen.problems = c.problems;
    seen.subject = c.subject;
    seen.issuer = c.issuer;
    seen.validFrom = c.validFrom;
    seen.validTo = c.validTo;
    seen.fingerprint = c.sha256Fingerprint;
  }
  script->seen.push_back(seen);
  return script->accept ? QXPromptAccept : QXPromptCancel;
}

} // namespace

ScriptedPrompts::ScriptedPrompts() {
  QXSetPromptHandler(Answer, this);
}
ScriptedPrompts::~ScriptedPrompts() {
  QXSetPromptHandler(nullptr, nullptr);
}

Exchange Open(CInternetSession& session, const std::string& url, const wchar_t* verb,
              DWORD extraFlags) {
  DWORD service = 0;
  std::wstring server, object;
  INTERNET_PORT port = 0;
  if (!AfxParseURL(Widen(url).c_str(), service, server, object, port))
    throw std::runtime_error("bad test URL " + url);
  DWORD flags = INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_KEEP_CONNECTION |
                INTERNET_FLAG_TRANSFER_BINARY | extraFlags;
  if (service == AFX_INET_SERVICE_HTTPS) flags |= INTERNET_FLAG_SECURE;
  Exchange exchange;
  exchange.connection.reset(session.GetHttpConnection(server.c_str(), flags, port));
  exchange.file.reset(
      exchange.connection->OpenRequest(verb, object.c_str(), nullptr, 1, nullptr, nullptr, flags));
  return exchange;
}

std::string ReadAll(CHttpFile& file, UINT block) {
  std::string body;
  std::vector<char> buffer(block);
  while (const UINT n = file.Read(buffer.data(), block))
    body.append(buffer.data(), n);
  return body;
}

} // namespace qx::test
