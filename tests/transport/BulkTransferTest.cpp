// Bodies larger than the transport's file and transfer buffers: every byte
// arrives once and in order, and a failure in the middle of a body still ends
// the exchange with false and one report. The transport removes the response
// file it could not complete; the flat interface keeps what it wrote, which
// must be exactly the bytes taken before the failure.

#include "FileSizeLimit.h"
#include "Sha256Hex.h"
#include "TestServers.h"
#include "TransportTestSupport.h"

#include "frame/ModuleErrors.h"

#include <quorvex/flat/QXFlat.h>
#include <quorvex/platform/Internet.h>

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>

#include <sys/resource.h>

using namespace qx::test;

namespace {

// Sizes that are no multiple of any block or buffer size involved.
constexpr std::uint64_t kBodySize = (3 << 20) + 1237;

// The scripted server's generated body: byte i is i % 251.
std::string GeneratedBytes(std::uint64_t count) {
  std::string bytes(count, '\0');
  for (std::uint64_t i = 0; i < count; ++i)
    bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

std::wstring AccessText(DWORD code, const std::wstring& url) {
  return L"The following error was issued while attempting to access the server (" + url + L"): " +
         FormatSystemText(code) + L"\n";
}

class BulkTransferTest : public ServerTest {
protected:
  static Route BodyRoute(std::uint64_t size) {
    Route route;
    route.path = "/body";
    route.headers = {{"Content-Type", "application/octet-stream"}};
    route.bodySize = size;
    return route;
  }

  TempDir dir;
};

TEST_F(BulkTransferTest, DownloadKeepsEveryByteInOrder) {
  server->SetRoutes({BodyRoute(kBodySize)});
  auto web = Open("/body");
  ASSERT_TRUE(web);
  const std::string out = dir.File("body.bin");
  ASSERT_TRUE(web->GetToFile(L"", Widen(out).c_str(), nullptr, nullptr));
  EXPECT_TRUE(ReadFile(out) == GeneratedBytes(kBodySize));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(BulkTransferTest, UploadSendsEveryByteInOrder) {
  Route sink;
  sink.path = "/sink";
  sink.method = "POST";
  sink.body = "stored";
  server->SetRoutes({sink});
  std::string body(kBodySize, '\0');
  for (std::size_t i = 0; i < body.size(); ++i)
    body[i] = static_cast<char>((i * 7 + i / 4099) % 256);
  const std::string request = dir.File("request.bin");
  WriteFile(request, body);
  auto web = Open("/sink");
  ASSERT_TRUE(web);
  const std::string out = dir.File("answer.txt");
  ASSERT_TRUE(web->PostFile(Widen(request).c_str(), Widen(out).c_str(), nullptr, nullptr));
  EXPECT_EQ("stored", ReadFile(out));
  const auto requests = server->Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(body.size(), requests[0].bodyBytes);
  EXPECT_EQ(Sha256Hex(body), requests[0].bodySha256);
}

// The response file cannot grow past the limit: the write that meets it
// fails as the disk being full, and the incomplete file is removed.
TEST_F(BulkTransferTest, WriteFailureInTheMiddleOfADownload) {
  server->SetRoutes({BodyRoute(kBodySize)});
  auto web = Open("/body");
  ASSERT_TRUE(web);
  const std::string out = dir.File("body.bin");
  constexpr std::uint64_t kLimit = 1000003;
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  bool ok = true;
  {
    FileSizeLimit limit(kLimit);
    ok = web->GetToFile(L"", Widen(out).c_str(), nullptr, &status);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(WebCommunicate::RequestFailed, status);
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(4, reports[0].code);
  EXPECT_EQ(AccessText(ERROR_DISK_FULL, web->GetURL()), reports[0].text);
  EXPECT_FALSE(std::filesystem::exists(out));
  // The object stays usable.
  ClearReports();
  EXPECT_TRUE(web->GetToFile(L"", Widen(out).c_str(), nullptr, &status));
  EXPECT_TRUE(ReadFile(out) == GeneratedBytes(kBodySize));
}

// The connection breaks in the middle of the body: the exchange fails with
// one report, and no partial file is left to pass for the response.
TEST_F(BulkTransferTest, ConnectionLostInTheMiddleOfADownload) {
  constexpr std::uint64_t kArrived = 700001;
  Route route = BodyRoute(kBodySize);
  route.dropAfterBytes = kArrived;
  server->SetRoutes({route});
  auto web = Open("/body");
  ASSERT_TRUE(web);
  const std::string out = dir.File("body.bin");
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(web->GetToFile(L"", Widen(out).c_str(), nullptr, &status));
  EXPECT_EQ(WebCommunicate::RequestFailed, status);
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(4, reports[0].code);
  EXPECT_FALSE(std::filesystem::exists(out));
}

// The flat interface keeps what it wrote: exactly the body's first bytes up
// to the limit, none lost or reordered by its write-behind buffer.
TEST_F(BulkTransferTest, FlatWriteFailureKeepsTheBytesBeforeIt) {
  server->SetRoutes({BodyRoute(kBodySize)});
  CInternetSession* session = QXCreateSession("qx-test");
  ASSERT_NE(nullptr, session);
  CHttpConnection* connection =
      QXGetHttpConnection(session, "127.0.0.1", static_cast<uint16_t>(server->Port()));
  ASSERT_NE(nullptr, connection);
  CHttpFile* request = QXOpenRequest(connection, QXVerbGet, "/body");
  ASSERT_NE(nullptr, request);
  ASSERT_TRUE(QXSendSimpleRequest(request, 0));
  const std::string out = dir.File("flat.bin");
  constexpr std::uint64_t kLimit = 1000003;
  bool ok = true;
  {
    FileSizeLimit limit(kLimit);
    ok = QXGetContentToFile(request, out.c_str());
  }
  QXCloseHttpFile(request);
  QXCloseHttpConnection(connection);
  QXCloseSession(session);
  EXPECT_FALSE(ok);
  EXPECT_EQ(static_cast<std::uint32_t>(ERROR_DISK_FULL), QXGetErrorCode());
  EXPECT_EQ(1u, Reports().size());
  EXPECT_TRUE(ReadFile(out) == GeneratedBytes(kLimit));
}

} // namespace
