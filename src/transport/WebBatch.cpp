// WebBatch: the items of the host, and the session they run over.

#include <quorvex/transport/WebBatch.h>

#include "frame/HostSettings.h"
#include "platform_internet/HostTrust.h"
#include "transport/BatchRun.h"
#include "transport/HostExecutable.h"

#include <quorvex/platform/Internet.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>

// `session` is either the host's or ownedSession's. `requests` and `results` always grow together,
// so an item's index is the same in both; `run` lets each Run start at the first item added since
// the last one.
struct WebBatch::Impl {
  CInternetSession* session = nullptr;
  std::unique_ptr<CInternetSession> ownedSession;
  unsigned maxPerHost = 0;
  std::vector<qx::transport::BatchRequest> requests;
  std::vector<qx::transport::BatchItemResult> results;
  std::size_t run = 0; // items already run
};

namespace {

// A verb is one token of printable characters.
bool IsToken(const wchar_t* verb) {
  // Empty text, spaces, control characters, DEL and anything above ASCII fail: "PROPFIND" passes,
  // "GET " does not.
  if (!verb || !*verb) return false;
  for (const wchar_t* c = verb; *c; ++c)
    if (*c <= L' ' || *c >= 0x7F) return false;
  return true;
}

} // namespace

WebBatch::WebBatch(std::unique_ptr<Impl> impl) noexcept : m_impl(std::move(impl)) {}
WebBatch::~WebBatch() = default;

// Without a host session the batch opens its own, named after the host executable with
// preconfigured access; any failure on the way yields null.
WebBatch* WebBatch::Create(CInternetSession* session) {
  try {
    auto impl = std::make_unique<Impl>();
    if (!session) {
      const std::wstring agent = qx::transport::HostExecutableName();
      impl->ownedSession = std::make_unique<CInternetSession>(
          agent.c_str(), 1, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
      session = impl->ownedSession.get();
    }
    impl->session = session;
    return new WebBatch(std::move(impl));
  } catch (...) {
    return nullptr;
  }
}

// Only valid for a batch made by Create, which allocates it with new.
void WebBatch::Release() noexcept {
  delete this;
}

std::size_t WebBatch::Add(const wchar_t* url, const wchar_t* file, const wchar_t* headers,
                          const wchar_t* verb) noexcept {
  // SIZE_MAX means the item was refused. A null file keeps the body in memory for GetBody; an
  // empty file name is refused.
  if (!url || !*url || (verb && !IsToken(verb))) return SIZE_MAX;
  try {
    qx::transport::BatchRequest request;
    request.url = url;
    request.verb = verb ? verb : L"GET";
    if (headers) request.headers = headers;
    if (file) {
      if (!*file) return SIZE_MAX;
      request.file = file;
    }
    m_impl->requests.push_back(std::move(request));
    // Taking the request back when its result cannot be added keeps both vectors the same length.
    try {
      m_impl->results.emplace_back();
    } catch (...) {
      m_impl->requests.pop_back();
      throw;
    }
    return m_impl->requests.size() - 1;
  } catch (...) {
    return SIZE_MAX;
  }
}

void WebBatch::SetMaxPerHost(unsigned count) noexcept {
  m_impl->maxPerHost = count;
}

// Only items added since the last Run are run. `run` moves to the end before RunBatch, so items
// that fail are not run again by a later call.
bool WebBatch::Run() noexcept {
  Impl& impl = *m_impl;
  const std::size_t first = impl.run;
  try {
    const qx::settings::TransportSettings settings = qx::settings::ReadTransportSettings();
    // The host's settings (authorities, client certificates), as for a channel.
    qx::inet::ApplyHostSettings(settings);
    qx::transport::BatchSettings batch;
    // Zero means "not set" at each level: SetMaxPerHost(0) with a host setting of 6 gives 6, and
    // with both zero kDefaultMaxPerHost applies.
    batch.maxPerHost = impl.maxPerHost            ? impl.maxPerHost
                       : settings.batchMaxPerHost ? settings.batchMaxPerHost
                                                  : kDefaultMaxPerHost;
    batch.retries = settings.requestRetries;
    batch.retryMaxWait = settings.retryMaxWait;
    // A session of the batch's own offers compressed answers only where the
    // host asked for them, as a channel's own does.
    if (impl.ownedSession)
      impl.session->SetOption(INTERNET_OPTION_HTTP_DECODING, DWORD{settings.acceptCompression});
    // RunBatch sees a copy of just the new requests; their results are moved back in starting at
    // index `first` only once it returns.
    const std::vector<qx::transport::BatchRequest> requests(
        impl.requests.begin() + static_cast<std::ptrdiff_t>(first), impl.requests.end());
    std::vector<qx::transport::BatchItemResult> results(requests.size());
    impl.run = impl.requests.size();
    qx::transport::RunBatch(*impl.session, requests, results, batch);
    std::move(results.begin(), results.end(),
              impl.results.begin() + static_cast<std::ptrdiff_t>(first));
  } catch (...) {
    // After a throw the new items' results were never moved back, so every one not marked
    // succeeded gets the out-of-memory code, and a report when it has none.
    for (std::size_t i = first; i < impl.results.size(); ++i) {
      auto& result = impl.results[i].result;
      if (result.succeeded) continue;
      result.systemCode = ERROR_NOT_ENOUGH_MEMORY;
      if (result.report.empty()) result.report = L"Not enough memory.";
    }
    impl.run = impl.requests.size();
    return false;
  }
  // True only when every item of this run succeeded, and also when no item was added since the
  // last Run.
  return std::all_of(impl.results.begin() + static_cast<std::ptrdiff_t>(first), impl.results.end(),
                     [](const auto& item) { return item.result.succeeded; });
}

std::size_t WebBatch::GetCount() const noexcept {
  return m_impl->requests.size();
}

const WebBatchResult* WebBatch::GetResult(std::size_t index) const noexcept {
  return index < m_impl->results.size() ? &m_impl->results[index].result : nullptr;
}

// `*length` is zeroed first so that a refused call still leaves it valid. Items written to a file
// have no body here.
const char* WebBatch::GetBody(std::size_t index, std::size_t* length) const noexcept {
  if (length) *length = 0;
  if (index >= m_impl->requests.size() || !m_impl->requests[index].file.empty()) return nullptr;
  const std::string& body = m_impl->results[index].body;
  if (length) *length = body.size();
  return body.data();
}
