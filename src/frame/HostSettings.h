#pragma once

// The transport's switches under the host's registry key (SetZelRegKey), read
// at each call so that the host may change them while it runs. A value that
// is absent, or a key that the host never named, gives the default.

#include <cstdint>
#include <string>

namespace qx::settings {

// "AcceptCompression" (REG_DWORD, default 1): the transport's own sessions
// offer compressed answers.
bool AcceptCompression();
// "RequestRetries" (REG_DWORD, default 2): how often a GET answered 429,
// 502, 503 or 504 is sent again.
unsigned RequestRetries();
// "RetryMaxWait" (REG_DWORD, seconds, default 10): the longest wait before a
// retry that is taken.
unsigned RetryMaxWait();
// "ResponseCache" (REG_SZ): the folder of the response cache; default the
// user's cache folder ($XDG_CACHE_HOME, else ~/.cache) under
// "quorvex-webserviceutil". Empty: no cache.
std::wstring ResponseCacheFolder();
// "ResponseCacheMaxMB" (REG_DWORD, default 512): the cache's bound in MiB.
std::uint64_t ResponseCacheMaxBytes();

} // namespace qx::settings
