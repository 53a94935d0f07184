// Four host threads at once, each with its own flat session and its own
// WebCommunicate objects over it, through a mix of exchanges that succeed and
// fail, while a fifth thread empties and reads the process-wide error list.
// Under ThreadSanitizer (./run test --tsan) any shared state that these
// objects touch without synchronisation shows up as a report.

#include "servers/FtpServer.h"
#include "servers/OwnedHandles.h"
#include "servers/TestServers.h"

#include <quorvex/flat/QXFlat.h>
#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/platform/PromptHandler.h>
#include <quorvex/platform/Registry.h>
#include <quorvex/transport/WebCommunicate.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace qx::test;

namespace {

constexpr int kThreads = 4;
constexpr int kExchangesPerThread = 200;
constexpr std::uint64_t kFileSize = 64 * 1024;
constexpr int kStallMs = 2000;    // the server's pause before a stalled answer
constexpr int kImpatientMs = 200; // the receive time-out that gives up on it
const char kUser[] = "gis";
const char kPassword[] = "tile-secret";
const char kDocument[] = "<?xml version=\"1.0\"?><Capabilities version=\"1.3.0\"/>";

Route Xml(const std::string& path, const std::string& body = kDocument) {
  return DocumentRoute(path, body);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The prompt handler is process-wide: one for all threads, answering every
// credential question and counting them.
std::atomic<int> credentialQuestions{0};
int GiveCredentials(QXPrompt* prompt, void*) {
  if (prompt->kind != QXPromptCredentials) return QXPromptCancel;
  ++credentialQuestions;
  QXCredentialPrompt& c = prompt->credentials;
  std::snprintf(c.userName, c.userNameSize, "%s", kUser);
  std::snprintf(c.password, c.passwordSize, "%s", kPassword);
  return QXPromptAccept;
}

// The suite's servers and process-wide settings, made before any thread
// starts. `temp` is the module's TMPDIR, made last so that it holds nothing
// else; `work` holds the threads' own files.
std::unique_ptr<TempDir> work, temp, registry;
std::unique_ptr<ScopedEnv> tmpdir;
std::unique_ptr<TrustTestCa> trust;
std::unique_ptr<TestHttpServer> http, https;
// One FTP server per thread: a single server stalls for half a minute now and
// then when several clients list through it in active mode at once.
std::vector<std::unique_ptr<TestFtpServer>> ftp;

class ConcurrentUse : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // Process-wide settings are made before any thread starts, as a host does.
    QXSetPromptHandler(GiveCredentials, nullptr);

    http = std::make_unique<TestHttpServer>();
    Route file;
    file.path = "/tile";
    file.headers = {{"Content-Type", "image/png"}};
    file.bodySize = kFileSize;
    Route upload = Xml("/features", "<?xml version=\"1.0\"?><Inserted/>");
    upload.method = "POST";
    Route missing;
    missing.path = "/missing";
    missing.status = 404;
    missing.body = "no such layer";
    Route reset;
    reset.path = "/reset";
    reset.bodySize = 256 * 1024;
    reset.dropAfterBytes = 4096;
    reset.reset = true;
    Route stall = Xml("/stall");
    stall.delayBeforeHeadersMs = kStallMs;
    Route secret = Xml("/secret");
    secret.auth = Route::Auth{"Basic", kUser, kPassword};
    http->SetRoutes({Xml("/capabilities"), file, upload, missing, reset, stall, secret});

    https = std::make_unique<TestHttpServer>(TlsCert::Good);
    https->SetRoutes({Xml("/capabilities")});
    for (int n = 0; n < kThreads; ++n)
      ftp.push_back(std::make_unique<TestFtpServer>());
    trust = std::make_unique<TrustTestCa>();
    work = std::make_unique<TempDir>();
    registry = std::make_unique<TempDir>();
    std::ofstream(registry->File("host.reg"))
        << "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_CURRENT_USER\\Software\\Quorvex\\ConcurrencyTests]\r\n"
           "\"PreserveWMSTempFiles\"=dword:00000000\r\n";
    ASSERT_TRUE(QXBindRegistryFile(HKEY_CURRENT_USER, Widen(registry->File("host.reg")).c_str()));
    SetZelRegKey(HKEY_CURRENT_USER, L"Software\\Quorvex\\ConcurrencyTests");
    temp = std::make_unique<TempDir>();
    tmpdir = std::make_unique<ScopedEnv>("TMPDIR", temp->Path());
  }

  static void TearDownTestSuite() {
    ftp.clear();
    https.reset();
    http.reset();
    QXSetPromptHandler(nullptr, nullptr);
    QXBindRegistryFile(HKEY_CURRENT_USER, nullptr);
    trust.reset();
    tmpdir.reset();
    temp.reset();
    registry.reset();
    work.reset();
  }
};

// What one host thread owns, and the exchanges it runs.
class HostThread {
public:
  HostThread(int number, std::string directory) : m_number(number), m_dir(std::move(directory)) {
    std::filesystem::create_directories(m_dir);
  }

  void Run() {
    m_session.reset(QXCreateSessionFull("qx-concurrency", 1, 1, nullptr, nullptr, 0));
    m_impatient.reset(QXCreateSessionFull("qx-concurrency", 1, 1, nullptr, nullptr, 0));
    if (!m_session || !m_impatient) return Fail("no session");
    if (!QXSetSessionTimeout(m_impatient.get(), 0, 0, kImpatientMs)) return Fail("time-out");
    m_web.reset(WebCommunicate::Create(http->WUrl("/").c_str(), m_session.get(), true));
    m_secure.reset(WebCommunicate::Create(https->WUrl("/").c_str(), m_session.get(), true));
    if (!m_web || !m_secure) return Fail("no WebCommunicate");
    const std::string upload = File("request.xml");
    std::ofstream(upload) << "<?xml version=\"1.0\"?><Insert>" << std::string(20000, 'x')
                          << "</Insert>";
    m_upload = Widen(upload);

    for (int i = 0; i < kExchangesPerThread; ++i) {
      m_step = i;
      // Each thread on its own beat, so that all kinds overlap.
      Exchange((i + 3 * m_number) % 10);
    }
  }

  const std::vector<std::string>& Failures() const { return m_failures; }
  int Completed() const { return m_completed; }

private:
  void Exchange(int kind) {
    switch (kind) {
    case 0:
      return Expect(GetDocument(*m_web, L"capabilities"), "document");
    case 1:
      return Expect(GetFile(), "file to disk");
    case 2:
      return Expect(Upload(), "upload");
    case 3:
      return Expect(!GetDocument(*m_web, L"missing", WebCommunicate::RequestFailed), "404");
    case 4:
      return Expect(!GetReset(), "reset mid-body");
    case 5:
      return Expect(!FlatGet(m_impatient.get(), "/stall", nullptr), "time-out");
    case 6:
      return Expect(GetDocument(*m_web, L"secret"), "401 answered");
    case 7:
      return Expect(GetDocument(*m_secure, L"capabilities"), "https");
    case 8:
      return Expect(FtpListing(), "ftp listing");
    default: {
      std::string body;
      return Expect(FlatGet(m_session.get(), "/capabilities", &body) && body == kDocument,
                    "flat document");
    }
    }
  }

  // The object's URL is the server's root, so the query names the path.
  bool GetDocument(WebCommunicate& web, const wchar_t* path,
                   WebCommunicate::eRequestStatus expected = WebCommunicate::RequestSucceeded) {
    QXXmlDocument* document = nullptr;
    auto status = WebCommunicate::RequestSucceeded;
    const bool ok = web.GetDocument(path, document, nullptr, &status);
    const std::unique_ptr<QXXmlDocument> owned(document);
    if (status != expected) Fail("status " + std::to_string(status));
    return ok && document != nullptr;
  }

  bool GetFile() {
    const std::string path = File("tile.png");
    std::filesystem::remove(path);
    return m_web->GetToFile(L"tile", Widen(path).c_str(), nullptr, nullptr) &&
           std::filesystem::file_size(path) == kFileSize;
  }

  bool GetReset() {
    const std::string path = File("broken.bin");
    auto status = WebCommunicate::RequestSucceeded;
    const bool ok = m_web->GetToFile(L"reset", Widen(path).c_str(), nullptr, &status);
    if (status != WebCommunicate::RequestFailed) Fail("reset status " + std::to_string(status));
    return ok;
  }

  bool Upload() {
    WebHandle features(
        WebCommunicate::Create(http->WUrl("/features").c_str(), m_session.get(), true));
    const std::string answer = File("answer.xml");
    return features &&
           features->PostFile(m_upload.c_str(), Widen(answer).c_str(), nullptr, nullptr) &&
           ReadAll(answer).find("<Inserted/>") != std::string::npos;
  }

  bool FlatGet(CInternetSession* session, const char* path, std::string* body) {
    ConnectionHandle connection(
        QXGetHttpConnection(session, "127.0.0.1", static_cast<uint16_t>(http->Port())));
    if (!connection) return false;
    RequestHandle request(QXOpenRequest(connection.get(), QXVerbGet, path));
    if (!request || !QXSendSimpleRequest(request.get(), 1)) return false;
    uint32_t status = 0;
    if (!QXQueryInfoStatusCode(request.get(), &status) || status != 200) return false;
    ContentHandle content(QXGetContent(request.get()));
    if (!content) return false;
    if (body) body->assign(QXGetContentString(content.get()), QXGetContentLen(content.get()));
    return true;
  }

  bool FtpListing() {
    const TestFtpServer& server = *ftp[static_cast<std::size_t>(m_number)];
    FtpConnectionHandle connection(QXGetFtpConnection(
        m_session.get(), "127.0.0.1", server.Options().user.c_str(),
        server.Options().password.c_str(), static_cast<uint16_t>(server.Port())));
    if (!connection) return Fail("ftp login " + std::to_string(QXGetErrorCode())), false;
    FtpFindHandle find(QXGetFtpFileFind(connection.get()));
    if (!find || !QXFindFtpFile(find.get(), "*"))
      return Fail("ftp find " + std::to_string(QXGetErrorCode())), false;
    bool readme = false;
    int more = 0;
    int entries = 0;
    do {
      more = QXFindNextFtpFile(find.get());
      char name[256];
      QXGetFtpFileName(find.get(), name, sizeof name);
      readme = readme || std::strcmp(name, "readme.txt") == 0;
    } while (more && ++entries < 100);
    if (!readme) Fail("ftp: no readme.txt in " + std::to_string(entries) + " entries");
    return readme;
  }

  std::string File(const std::string& name) const { return m_dir + "/" + name; }

  void Expect(bool asExpected, const char* what) {
    if (asExpected)
      ++m_completed;
    else
      Fail(what);
  }
  void Fail(const std::string& what) {
    m_failures.push_back("thread " + std::to_string(m_number) + " exchange " +
                         std::to_string(m_step) + ": " + what);
  }

  int m_number;
  int m_step = -1;
  int m_completed = 0;
  std::string m_dir;
  std::wstring m_upload;
  SessionHandle m_session, m_impatient;
  WebHandle m_web, m_secure;
  std::vector<std::string> m_failures;
};

// Gathers the error list's texts while the host threads file into it.
// Only the collector thread touches `reportTexts`.
std::atomic<int> collectedReports{0};
std::set<std::wstring> reportTexts;
void CountReport(const wchar_t* text) {
  ++collectedReports;
  if (text) reportTexts.insert(text);
}

TEST_F(ConcurrentUse, HostThreadsWithObjectsOfTheirOwn) {
  std::vector<std::unique_ptr<HostThread>> hosts;
  for (int n = 0; n < kThreads; ++n)
    hosts.push_back(std::make_unique<HostThread>(n, work->File("host" + std::to_string(n))));

  std::atomic<bool> done{false};
  int rounds = 0;
  std::thread collector([&] {
    while (!done) {
      WebServiceClientFactory::ReportErrors(CountReport);
      const char* joined = QXGetErrorMessage();
      if (joined == nullptr) return;
      WebServiceClientFactory::ClearErrors();
      ++rounds;
      std::this_thread::yield();
    }
  });
  {
    std::vector<std::jthread> workers;
    for (auto& host : hosts)
      workers.emplace_back([&host] { host->Run(); });
  }
  done = true;
  collector.join();

  for (const auto& host : hosts) {
    for (const auto& failure : host->Failures())
      ADD_FAILURE() << failure << "\nreports seen: " << testing::PrintToString(reportTexts);
    EXPECT_EQ(host->Completed(), kExchangesPerThread);
  }
  // Each thread's failures filed reports that the collector saw come and go.
  EXPECT_GT(collectedReports.load(), 0);
  EXPECT_GT(rounds, 0);
  // One question per 401 at least; the prompt handler was reached from
  // every thread without harm.
  EXPECT_GE(credentialQuestions.load(), kThreads);
  // Every temporary file of every exchange is gone.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(temp->Path()))
    left.push_back(entry.path().filename().string());
  EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
}

} // namespace
