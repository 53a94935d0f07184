// Passwords in memory: every block that the program frees while a test
// watches is searched for the password in clear, in 8-bit and in wide form.
// The program's own operator new and delete (over malloc and free) make every
// C++ allocation visible, in the libraries as in the tests. What libcurl
// frees shows too, as it comes back in later blocks unless it was wiped.

#include "transport/WebCommunicateImpl.h"

#include "LocationServer.h"
#include "TestServers.h"

#include <quorvex/platform/ProgressHandler.h>
#include <quorvex/platform/TraceHandler.h>
#include <quorvex/servers/WebServerInfo.h>
#include <quorvex/servers/WebServerList.h>
#include <quorvex/xls/OrvantaXmlUtil.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr char kSecret[] = "FreedSecret7781";
constexpr wchar_t kWideSecret[] = L"FreedSecret7781";

std::atomic<bool> g_watching{false};
std::atomic<int> g_freedWithSecret{0};

void Inspect(void* block) noexcept {
  if (!block || !g_watching.load(std::memory_order_relaxed)) return;
  const std::size_t size = malloc_usable_size(block);
  if (memmem(block, size, kSecret, sizeof kSecret - 1) ||
      memmem(block, size, kWideSecret, (sizeof kWideSecret) - sizeof(wchar_t)))
    g_freedWithSecret.fetch_add(1, std::memory_order_relaxed);
}

// Counts the freed blocks that held the password while it lives.
class FreedBlockWatch {
public:
  FreedBlockWatch() {
    g_freedWithSecret = 0;
    g_watching = true;
  }
  ~FreedBlockWatch() { g_watching = false; }
  int Found() const { return g_freedWithSecret.load(); }
};

} // namespace

void* operator new(std::size_t size) {
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
void operator delete(void* block) noexcept {
  Inspect(block);
  std::free(block);
}
void operator delete[](void* block) noexcept {
  ::operator delete(block);
}
void operator delete(void* block, std::size_t) noexcept {
  ::operator delete(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  ::operator delete(block);
}

namespace {

using namespace qx::test;

struct ListRelease {
  void operator()(WebServerList* list) const { list->Release(); }
};
struct RecordRelease {
  void operator()(WebServerInfo* record) const { record->Release(); }
};

constexpr WebTimeouts kNoTimeouts{-1, -1, -1};
constexpr PixelLimits kNoLimits{-1, -1};

TEST(FreedSecrets, ServerListPasswordsAreWipedBeforeTheirMemoryGoes) {
  TempDir dir;
  const std::wstring path = Widen(dir.File("servers.xml"));
  {
    std::unique_ptr<WebServerList, ListRelease> list(
        WebServerList::Create(path.c_str(), L"WMSServers", false, false));
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->AddWMSServer(L"http://maps/wms", L"Maps", L"alice", kWideSecret, &kNoTimeouts,
                                   kNoLimits, 1, nullptr));
    ASSERT_TRUE(list->Save());
  }
  FreedBlockWatch watch;
  {
    std::unique_ptr<WebServerList, ListRelease> list(
        WebServerList::Create(path.c_str(), L"WMSServers", false, false));
    ASSERT_TRUE(list);
    WebServerInfo* raw = nullptr;
    ASSERT_TRUE(list->GetServer(&raw, L"http://maps/wms", L"alice"));
    std::unique_ptr<WebServerInfo, RecordRelease> record(raw);
    EXPECT_EQ(std::wcscmp(record->GetPassword(), kWideSecret), 0);
    // A new password replaces the old one, which goes wiped.
    EXPECT_TRUE(record->SetPassword(L"another", 1));
  }
  EXPECT_EQ(watch.Found(), 0);
}

// Stands in for the transport: takes the query where it lies, copies
// nothing, and fails.
class QueryTaker : public WebCommunicateImpl {
public:
  QueryTaker() : WebCommunicateImpl(L"http://127.0.0.1:9/ols", nullptr, false) {}
  bool GetToFile(const wchar_t* query, const wchar_t*, const wchar_t*, eRequestStatus*) override {
    carried = std::wcsstr(query, kWideSecret) != nullptr;
    return false;
  }
  bool carried = false;
};

TEST(FreedSecrets, AuthenticateWipesItsQueryBuffers) {
  QueryTaker web;
  FreedBlockWatch watch;
  EXPECT_FALSE(OrvantaXmlUtil::Authenticate(&web, L"alice", kWideSecret, nullptr));
  EXPECT_TRUE(web.carried);
  EXPECT_EQ(watch.Found(), 0);
}

struct ReleaseWeb {
  void operator()(WebCommunicate* web) const { web->Release(); }
};

void KeepTraced(const QXTraceEvent* event, void* kept) {
  static_cast<std::vector<std::string>*>(kept)->push_back(std::string(event->url) + event->text);
}

void KeepProgress(const QXProgress* progress, void* kept) {
  static_cast<std::vector<std::string>*>(kept)->push_back(progress->url);
}

// The password goes into the query of a real request: every copy made on the
// way, by the transport and the request engine, with or without a trace and
// a progress handler that build texts from the URL, is wiped.
TEST(FreedSecrets, AuthenticateThroughTheTransportLeavesNoCopy) {
  LocationServer server;
  server.AddUser("alice", kSecret);
  for (const bool handlers : {false, true}) {
    SCOPED_TRACE(handlers ? "trace and progress handlers" : "no handlers");
    std::vector<std::string> traced, progress;
    if (handlers) {
      traced.reserve(64);
      progress.reserve(4096);
      QXSetTraceHandler(KeepTraced, &traced);
      QXSetProgressHandler(KeepProgress, &progress);
    }
    std::unique_ptr<WebCommunicate, ReleaseWeb> web(
        WebCommunicate::Create(server.ServiceUrl().c_str(), nullptr, true));
    ASSERT_TRUE(web);
    FreedBlockWatch watch;
    WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
    EXPECT_TRUE(OrvantaXmlUtil::Authenticate(web.get(), L"alice", kWideSecret, &status));
    web.reset();
    QXSetTraceHandler(nullptr, nullptr);
    QXSetProgressHandler(nullptr, nullptr);
    EXPECT_EQ(watch.Found(), 0);
    EXPECT_EQ(handlers, !traced.empty());
  }
}

} // namespace
