#pragma once

// What the FTP tests share: a real FTP server with its tree, a session, a
// connection through the flat interface, and the error list's reports.

#include <quorvex/flat/QXFlat.h>
#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/platform/Ftp.h>

#include "frame/ModuleErrors.h"
#include "frame/Reports.h"
#include "servers/FtpServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace qx::test {

struct FtpConnectionCloser {
  void operator()(CFtpConnection* c) const { QXCloseFtpConnection(c); }
};
struct FtpFindCloser {
  void operator()(CFtpFileFind* f) const { QXCloseFtpFileFind(f); }
};
using FtpConnectionPtr = std::unique_ptr<CFtpConnection, FtpConnectionCloser>;
using FtpFindPtr = std::unique_ptr<CFtpFileFind, FtpFindCloser>;

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A server, a session on it and an empty error list for each test.
class FtpTest : public testing::Test {
protected:
  explicit FtpTest(FtpServerOptions options = {}) : server(std::move(options)) {
    WebServiceClientFactory::ClearErrors();
    qx::LastErrorCode = 0;
  }
  ~FtpTest() override { WebServiceClientFactory::ClearErrors(); }

  // Logs in as the server's user through the flat interface.
  FtpConnectionPtr Connect() {
    FtpConnectionPtr connection(QXGetFtpConnection(
        session.get(), "127.0.0.1", server.Options().user.c_str(),
        server.Options().password.c_str(), static_cast<uint16_t>(server.Port())));
    EXPECT_NE(connection, nullptr) << ReportTexts();
    return connection;
  }

  static std::string ReportTexts() {
    std::string all;
    for (const auto& r : Reports())
      all += std::to_string(r.code) + ": " + std::string(r.text.begin(), r.text.end()) + "\n";
    return all;
  }

  TestFtpServer server;
  std::unique_ptr<CInternetSession> session = std::make_unique<CInternetSession>(L"qx-ftp-test");
  TempDir local;
};

} // namespace qx::test
