#pragma once

// A WebCommunicate on the in-process loopback server, for targets that reach
// their parser through the transport.

#include "LoopbackServer.h"

#include <quorvex/transport/WebCommunicate.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace fuzz {

struct ReleaseWeb {
  void operator()(WebCommunicate* web) const { web->Release(); }
};

// The server and a reporting WebCommunicate on its `path`, with short
// time-outs; aborts when the object cannot be made.
struct LoopbackWeb {
  LoopbackServer server;
  std::unique_ptr<WebCommunicate, ReleaseWeb> web;

  explicit LoopbackWeb(const wchar_t* path) {
    const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(server.Port()) + path;
    web.reset(WebCommunicate::Create(url.c_str(), nullptr, true));
    if (!web) {
      std::fprintf(stderr, "fuzz: WebCommunicate::Create gave null\n");
      std::abort();
    }
    web->SetTimeouts({5, 5, 5});
  }
};

} // namespace fuzz
