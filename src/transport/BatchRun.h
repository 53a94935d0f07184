#pragma once

// The engine of WebBatch: many requests over one libcurl multi handle on the
// caller's thread, each kept to the rules of a single GetToFile.

#include <quorvex/transport/WebBatch.h>

#include <chrono>
#include <string>
#include <vector>

class CInternetSession;

namespace qx::transport {

struct BatchRequest {
  std::wstring url;
  std::wstring verb; // GET when empty
  std::wstring headers;
  std::wstring file; // empty: the body is kept in memory
};

struct BatchItemResult {
  WebBatchResult result;
  std::string body; // a memory item's body
};

struct BatchSettings {
  unsigned maxPerHost = WebBatch::kDefaultMaxPerHost;
  unsigned retries = 0; // RequestRetries
  std::chrono::seconds retryMaxWait{10};
};

// Performs every request, filling the result of the same index.
// `results` has as many entries as `requests`. Throws std::bad_alloc only.
void RunBatch(CInternetSession& session, const std::vector<BatchRequest>& requests,
              std::vector<BatchItemResult>& results, const BatchSettings& settings);

} // namespace qx::transport
