// Where passwords must never show: reports, the last error text, files left
// on disk. Each path that handles a credential is driven to fail after it
// has one. Kept temporary files are their owner's alone, and a closed
// session forgets the credentials it kept.

#include "ServerProcess.h"
#include "TestServers.h"
#include "transport/ScopedHostSettings.h"
#include "transport/TransportTestSupport.h"

#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/platform/Internet.h>
#include <quorvex/platform/Registry.h>
#include <quorvex/servers/WebServerList.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include <sys/stat.h>

using namespace qx::test;
namespace fs = std::filesystem;

namespace {

constexpr char kSecret[] = "pw-SECRET-7731";
constexpr wchar_t kWideSecret[] = L"pw-SECRET-7731";

// No report and no last error text holds the secret.
void ExpectNoSecretShown(WebCommunicate& web) {
  for (const auto& report : Reports())
    EXPECT_EQ(std::wstring::npos, report.text.find(L"SECRET")) << report.text;
  EXPECT_EQ(std::wstring::npos, std::wstring(web.GetLastErrorText()).find(L"SECRET"));
}

// Nothing under `folder` holds the secret.
void ExpectNoSecretIn(const std::string& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) {
      EXPECT_EQ(std::string::npos, ReadWholeFile(entry.path()).find("SECRET")) << entry.path();
    }
}

Route Protected(int status = 200) {
  Route route;
  route.path = "/svc";
  route.status = status;
  route.headers = {{"Content-Type", "text/xml"}};
  route.body = "<ok/>";
  route.auth = Route::Auth{"Basic", "alice", kSecret};
  return route;
}

class Secrets : public ServerTest {
protected:
  TempDir tmp;
  ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
};

// Credentials from the prompt, then every way the exchange can still fail.
TEST_F(Secrets, PromptedPasswordsStayOutOfReportsAndFiles) {
  ScopedHostSettings noRetries{RegDword("RequestRetries", 0)};
  Route html = Protected();
  html.headers = {{"Content-Type", "text/html"}};
  html.body = "<html><br></html>";
  const struct {
    const char* name;
    Route route;
    const char* given; // the password the user types
    bool fileFails;    // GetToFile fails too (it takes any body)
    int code;
  } cases[] = {
      {"RefusedUntilTheUserGivesUp", Protected(), "pw-SECRET-wrong", true, 11},
      {"AcceptedThenAnError", Protected(503), kSecret, true, 3},
      {"AcceptedThenHtml", html, kSecret, false, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReports();
    server->SetRoutes({c.route});
    int asked = 0;
    struct Typist {
      const char* password;
      int& asked;
      static int Answer(QXPrompt* prompt, void* self) {
        auto& t = *static_cast<Typist*>(self);
        if (prompt->kind != QXPromptCredentials || ++t.asked > 2) return QXPromptCancel;
        std::snprintf(prompt->credentials.userName, prompt->credentials.userNameSize, "alice");
        std::snprintf(prompt->credentials.password, prompt->credentials.passwordSize, "%s",
                      t.password);
        return QXPromptAccept;
      }
    } typist{c.given, asked};
    QXSetPromptHandler(&Typist::Answer, &typist);
    auto web = Open();
    ASSERT_TRUE(web);
    const std::string out = tmp.File("answer.xml");
    EXPECT_EQ(!c.fileFails, web->GetToFile(L"", Widen(out).c_str(), nullptr, nullptr));
    fs::remove(out);
    QXXmlDocument* document = nullptr;
    EXPECT_FALSE(web->GetDocument(L"", document, nullptr, nullptr));
    const auto reports = Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(c.code, reports.back().code);
    ExpectNoSecretShown(*web);
    ExpectNoSecretIn(tmp.Path());
    QXSetPromptHandler(nullptr, nullptr);
  }
}

// A password written into the URL is left out of what reports show.
TEST_F(Secrets, PasswordInTheUrlStaysOutOfReports) {
  const int closed = FreePort();
  const std::wstring url = L"http://alice:" + std::wstring(kWideSecret) + L"@127.0.0.1:" +
                           std::to_wstring(closed) + L"/svc";
  WebCommunicatePtr web(WebCommunicate::Create(url.c_str(), nullptr, true));
  ASSERT_TRUE(web);
  EXPECT_FALSE(web->GetToFile(L"", nullptr, nullptr, nullptr));
  QXXmlDocument* document = nullptr;
  EXPECT_FALSE(web->GetDocument(L"", document, nullptr, nullptr));
  ASSERT_EQ(2u, Reports().size());
  ExpectNoSecretShown(*web);
  EXPECT_NE(std::wstring::npos, Reports()[0].text.find(L"alice@127.0.0.1"));
}

// Proxy credentials from the prompt, then a failure behind the proxy.
TEST_F(Secrets, ProxyPasswordsStayOutOfReports) {
  TestProxy proxy("bob", kSecret);
  ScopedEnv noProxy("no_proxy", std::nullopt);
  for (const char* given : {kSecret, "pw-SECRET-wrong"}) {
    SCOPED_TRACE(given);
    ClearReports();
    user.questions.clear();
    user.giveCredentials = true;
    user.userName = "bob";
    user.password = given;
    // An unreachable port behind the proxy: the proxy itself answers.
    WebCommunicatePtr web(WebCommunicate::Create(
        (L"http://127.0.0.1:" + std::to_wstring(FreePort()) + L"/svc").c_str(), nullptr, true));
    ASSERT_TRUE(web);
    WebProxySettings* settings = nullptr;
    ASSERT_TRUE(web->GetProxySettings(settings));
    ASSERT_TRUE(settings->SetProxy(WebProxySettings::AccessProxy, L"127.0.0.1",
                                   static_cast<unsigned short>(proxy.Port()), false, nullptr));
    if (std::string(given) != kSecret) {
      // Wrong every time: the user gives up on the third question.
      struct GiveUp {
        ScriptedUser& user;
        static int Answer(QXPrompt* prompt, void* self) {
          auto& u = static_cast<GiveUp*>(self)->user;
          u.questions.push_back({prompt->kind, "", true, 0});
          if (u.questions.size() >= 3) return QXPromptCancel;
          std::snprintf(prompt->credentials.userName, prompt->credentials.userNameSize, "bob");
          std::snprintf(prompt->credentials.password, prompt->credentials.passwordSize,
                        "pw-SECRET-wrong");
          return QXPromptAccept;
        }
      } giveUp{user};
      QXSetPromptHandler(&GiveUp::Answer, &giveUp);
      EXPECT_FALSE(web->GetToFile(L"", nullptr, nullptr, nullptr));
      QXSetPromptHandler(nullptr, nullptr);
    } else {
      EXPECT_FALSE(web->GetToFile(L"", nullptr, nullptr, nullptr));
    }
    EXPECT_FALSE(user.questions.empty());
    ASSERT_EQ(1u, Reports().size());
    ExpectNoSecretShown(*web);
  }
}

// A server list keeps passwords as cipher text, and its reports carry none.
TEST_F(Secrets, ServerListsShowNoPassword) {
  const std::string path = tmp.File("servers.xml");
  struct Release {
    void operator()(WebServerList* list) const { list->Release(); }
  };
  std::unique_ptr<WebServerList, Release> list(
      WebServerList::Create(Widen(path).c_str(), L"WMSServers", false, false));
  ASSERT_TRUE(list);
  const WebTimeouts none{-1, -1, -1};
  ASSERT_TRUE(list->AddWMSServer(L"http://maps/wms", L"Maps", L"alice", kWideSecret, &none,
                                 PixelLimits{-1, -1}, 1, nullptr));
  EXPECT_FALSE(list->AddWMSServer(L"http://maps/wms", L"Maps", L"alice", kWideSecret, &none,
                                  PixelLimits{-1, -1}, 1, nullptr));
  ASSERT_EQ(1u, Reports().size());
  EXPECT_EQ(7, Reports()[0].code);
  EXPECT_EQ(std::wstring::npos, Reports()[0].text.find(L"SECRET"));
  ASSERT_TRUE(list->Save());
  ExpectNoSecretIn(tmp.Path());
  struct stat info {};
  ASSERT_EQ(0, stat(path.c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);
}

// Kept temporary files may hold what a request carried (credentials of a
// location-service header among them): they are their owner's alone.
TEST_F(Secrets, KeptTemporaryFilesAreOwnerOnly) {
  static std::once_flag once;
  std::call_once(once, [] { SetZelRegKey(HKEY_CURRENT_USER, L"Software\\Quorvex\\SecretsTests"); });
  TempDir registry;
  WriteFile(registry.File("host.reg"), "Windows Registry Editor Version 5.00\r\n\r\n"
                                       "[HKEY_CURRENT_USER\\Software\\Quorvex\\SecretsTests]\r\n"
                                       "\"PreserveWMSTempFiles\"=dword:00000001\r\n");
  ASSERT_TRUE(QXBindRegistryFile(HKEY_CURRENT_USER, Widen(registry.File("host.reg")).c_str()));
  Route route;
  route.path = "/svc";
  route.headers = {{"Content-Type", "text/xml"}};
  route.body = "<ok/>";
  server->SetRoutes({route});
  auto web = Open();
  ASSERT_TRUE(web);
  std::unique_ptr<QXXmlDocument> request(QXXmlDocument::Create());
  std::unique_ptr<QXXmlNode> root(request->CreateRootElement(L"Request", L" /"));
  QXXmlDocument* response = nullptr;
  ASSERT_TRUE(web->PostDocument(request.get(), response, nullptr, nullptr));
  delete response;
  QXBindRegistryFile(HKEY_CURRENT_USER, nullptr);
  std::vector<std::string> files;
  for (const auto& name : FilesIn(tmp.Path()))
    if (name.ends_with(".xml")) files.push_back(name);
  ASSERT_EQ(2u, files.size()) << ::testing::PrintToString(files);
  for (const auto& name : files) {
    struct stat info {};
    ASSERT_EQ(0, stat(tmp.File(name).c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777) << name;
  }
}

// Credentials the user gave are kept for the session's later requests, and
// forgotten (wiped) when the session closes.
TEST_F(Secrets, ClosingTheSessionForgetsTheCredentials) {
  Route route = Protected();
  server->SetRoutes({route});
  user.giveCredentials = true;
  user.userName = "alice";
  user.password = kSecret;
  CInternetSession session(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
  WebCommunicatePtr web(WebCommunicate::Create(server->WUrl("/svc").c_str(), &session, true));
  ASSERT_TRUE(web);
  ASSERT_TRUE(web->GetToFile(L"", nullptr, nullptr, nullptr));
  ASSERT_TRUE(web->GetToFile(L"", nullptr, nullptr, nullptr));
  EXPECT_EQ(1u, user.questions.size());
  session.Close();
  ASSERT_TRUE(web->GetToFile(L"", nullptr, nullptr, nullptr));
  EXPECT_EQ(2u, user.questions.size());
}

} // namespace
