// A server list file of any content: opened, walked entry by entry with every
// field read, its default server looked up, and saved. What Save writes must
// open again as a list.

#include <quorvex/servers/WebServerInfo.h>
#include <quorvex/servers/WebServerList.h>
#include <quorvex/utility/Tovek.h>

#include "FuzzTempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kMaxEntries = 200;
constexpr const wchar_t* kRoots[] = {L"WMSServers", L"WFSServers", L"GeocodeServers", L"Servers"};

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_serverlist: %s\n", what);
  std::abort();
}

struct Release {
  template <class T> void operator()(T* object) const {
    if (object) object->Release();
  }
};
using ListPtr = std::unique_ptr<WebServerList, Release>;
using InfoPtr = std::unique_ptr<WebServerInfo, Release>;

void ReadAll(const WebServerInfo& info) {
  std::wstring sink;
  for (const wchar_t* text : {info.GetServerUrl(), info.GetTokenUrl(), info.GetDescription(),
                              info.GetUserID(), info.GetPassword(), info.GetGeocodeServiceName()})
    if (text) sink += text;
  if (const WebTimeouts* t = info.GetTimeouts()) sink += std::to_wstring(t->Connect);
  if (const PixelLimits* p = info.GetPixelLimits()) sink += std::to_wstring(p->Width);
  sink += std::to_wstring(info.GetGeocodeService() + info.GetWFSVersion());
  sink += info.GetOverrideCoordinateOrder() ? L"1" : L"0";
}

// Readable entries, walking past those that cannot be read.
int Walk(WebServerList& list) {
  int readable = 0;
  WebServerInfo* raw = nullptr;
  bool more = list.GetFirstServer(&raw);
  for (int i = 0; more && i < kMaxEntries; ++i) {
    InfoPtr info(raw);
    raw = nullptr;
    if (info) {
      ++readable;
      ReadAll(*info);
      list.ContainsServer(info->GetServerUrl(), info->GetUserID());
    }
    more = list.GetNextServer(&raw);
  }
  InfoPtr last(raw);
  WebServerInfo* def = nullptr;
  if (list.GetDefaultServer(&def)) {
    InfoPtr owned(def);
    if (owned) ReadAll(*owned);
  }
  return readable;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::TempDir& dir = fuzz::ProcessTempDir();
  const std::wstring file = fuzz::Wide(dir.Write("servers.xml", data, size));
  // Reading this list adds no reports worth keeping between inputs.
  Tovek::ClearErrors();
  const bool geocode = (size & 1) != 0, wfs = (size & 2) != 0;
  // The first kind of list the file is; a file of no kind stays untouched.
  const wchar_t* root = nullptr;
  ListPtr list;
  for (const wchar_t* candidate : kRoots) {
    list.reset(WebServerList::Create(file.c_str(), candidate, geocode, wfs));
    if (list) {
      root = candidate;
      break;
    }
  }
  if (!list) return 0;
  Walk(*list);
  if (!list->Save()) Fail("an opened list cannot be saved");
  list.reset();
  ListPtr again(WebServerList::Create(file.c_str(), root, geocode, wfs));
  if (!again) Fail("a saved list does not open");
  Walk(*again);
  Tovek::ClearErrors();
  return 0;
}
