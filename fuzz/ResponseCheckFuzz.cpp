// The response check on any body under any content type: a loopback server
// in this process answers GetDocument with the input, whose first line is the
// Content-Type (none when empty) and the rest the body. Whatever comes back
// is a document or false with at most one report, and no temporary file
// stays behind.

#include <quorvex/transport/WebCommunicate.h>
#include <quorvex/utility/Tovek.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include "FuzzTempDir.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_responsecheck: %s\n", what);
  std::abort();
}

// Serves one keep-alive connection at a time, each request with the answer
// set last.
class LoopbackServer {
public:
  LoopbackServer() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), length) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
      Fail("cannot listen on loopback");
    m_port = ntohs(addr.sin_port);
    std::thread([this] { Serve(); }).detach();
  }
  int Port() const { return m_port; }
  void SetAnswer(std::string answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = std::move(answer);
  }

private:
  void Serve() {
    for (;;) {
      const int connection = ::accept(m_listener, nullptr, nullptr);
      if (connection < 0) continue;
      std::string pending;
      char buffer[4096];
      for (;;) {
        const auto end = pending.find("\r\n\r\n");
        if (end != std::string::npos) {
          pending.erase(0, end + 4);
          std::string answer;
          {
            std::lock_guard<std::mutex> lock(m_mutex);
            answer = m_answer;
          }
          if (!SendAll(connection, answer)) break;
          continue;
        }
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
      }
      ::close(connection);
    }
  }
  static bool SendAll(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  int m_listener = -1;
  int m_port = 0;
  std::mutex m_mutex;
  std::string m_answer;
};

struct Release {
  void operator()(WebCommunicate* web) const { web->Release(); }
};

struct Fixture {
  LoopbackServer server;
  std::unique_ptr<WebCommunicate, Release> web;
  Fixture() {
    const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(server.Port()) + L"/svc";
    web.reset(WebCommunicate::Create(url.c_str(), nullptr, true));
    if (!web) Fail("WebCommunicate::Create gave null");
    web->SetTimeouts({5, 5, 5});
  }
};

// A service exception is any document whose root is named ServiceException.
bool Validator(QXXmlDocument* document, bool& accessDenied) {
  QXXmlNode* raw = nullptr;
  if (!document->GetDocumentElement(raw)) return false;
  std::unique_ptr<QXXmlNode> root(raw);
  std::wstring name;
  root->GetName(name);
  if (name != L"ServiceException") return false;
  std::wstring code;
  accessDenied = root->GetAttribute(L"code", code) && code == L"AccessDenied";
  return true;
}

std::size_t ReportCount() {
  Tovek::cErrorSystem* errors = Tovek::cErrorSystem::Instance();
  return errors ? errors->Count() : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  const fuzz::TempDir& dir = fuzz::ProcessTempDir();
  static const int setTmpdir = setenv("TMPDIR", dir.File("").c_str(), 1);
  (void)setTmpdir;

  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  std::string type(newline == std::string_view::npos ? input : input.substr(0, newline));
  const std::string_view body =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  // A header value cannot hold line breaks or NULs; the rest goes as it is.
  std::erase_if(type, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t'))
    type.erase(0, 1);
  std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  if (!type.empty()) answer += "Content-Type: " + type + "\r\n";
  answer += "\r\n";
  answer += body;
  fixture.server.SetAnswer(std::move(answer));

  fixture.web->SetResponseValidator(size % 2 ? &Validator : nullptr);
  Tovek::ClearErrors();
  QXXmlDocument* raw = nullptr;
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  const bool ok = fixture.web->GetDocument(L"?fuzz=1", raw, nullptr, &status);
  std::unique_ptr<QXXmlDocument> document(raw);
  if (ok != (document != nullptr)) Fail("the result and the document disagree");
  if (ok && status != WebCommunicate::RequestSucceeded) Fail("a document without success");
  if (ReportCount() > 1) Fail("more than one report");
  if (!ok && status == WebCommunicate::RequestSucceeded && ReportCount() == 0 && size % 2 == 0)
    Fail("a refused answer without a report");
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("")))
    if (entry.path().extension() == ".xml") Fail("a temporary file stayed behind");
  Tovek::ClearErrors();
  return 0;
}
