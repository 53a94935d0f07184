// The GET of GetDocument through the response cache: the kept answer's
// validators go out with the request, a 304 is served from the cache, and a
// 200 that may be kept replaces what was kept.

#include "transport/ResponseCache.h"
#include "transport/Revalidation.h"
#include "transport/TransportTempFile.h"
#include "transport/WebCommunicateImpl.h"

#include "platform/TextCodec.h"
#include "platform_internet/ResponseHead.h"

#include <quorvex/platform/Internet.h>

#include <array>
#include <string_view>

namespace {

// Caller headers that make an answer the cache cannot key or must not
// answer for: credentials it cannot name, and the caller's own conditions.
bool BypassesCache(const wchar_t* headers) {
  if (!headers) return false;
  static constexpr std::array<std::string_view, 8> kNames = {
      "Authorization",       "Cookie",   "If-None-Match", "If-Modified-Since", "If-Match",
      "If-Unmodified-Since", "If-Range", "Range"};
  bool bypass = false;
  qx::inet::ForEachHeaderLine(qx::platform::ToUtf8(headers),
                              [&](std::string_view name, std::string_view) {
                                for (const auto known : kNames)
                                  bypass = bypass || qx::inet::SameHeaderName(name, known);
                              });
  return bypass;
}

// Sets a pointer for one scope.
template <class T> class ScopedPointer {
public:
  ScopedPointer(T*& slot, T* value) : m_slot(slot) { m_slot = value; }
  ~ScopedPointer() { m_slot = nullptr; }
  ScopedPointer(const ScopedPointer&) = delete;
  ScopedPointer& operator=(const ScopedPointer&) = delete;

private:
  T*& m_slot;
};

} // namespace

std::string WebCommunicateImpl::CacheUrl(const wchar_t* query) const {
  std::wstring host = m_server;
  if (host.find(L':') != std::wstring::npos && host.front() != L'[') host = L"[" + host + L"]";
  const std::wstring url =
      std::wstring(m_serviceType == AFX_INET_SERVICE_HTTPS ? L"https://" : L"http://") + host +
      L":" + std::to_wstring(m_port) + ObjectWithQuery(query);
  return qx::platform::ToUtf8(url);
}

bool WebCommunicateImpl::FetchDocumentBody(const wchar_t* query,
                                           qx::transport::TransportTempFile& responseFile,
                                           const wchar_t* headers, eRequestStatus* status,
                                           std::optional<std::string>& keptBody) {
  keptBody.reset();
  const ResponseTarget own{nullptr, &responseFile};
  const SettingsScope settings(*this);
  const auto cache = qx::transport::ResponseCache::FromSettings(*settings);
  if (!cache || BypassesCache(headers)) {
    // A small body is loaded from its copy in memory rather than read back
    // from the file.
    const bool ok = GetTo(query, {nullptr, &responseFile, &keptBody}, headers, status);
    if (!ok) keptBody.reset();
    return ok;
  }
  const std::string url = CacheUrl(query);
  const std::string variant = headers ? qx::platform::ToUtf8(headers) : std::string();

  // A kept answer that cannot stand in after all is fetched once more
  // without validators.
  for (const bool offer : {true, false}) {
    qx::transport::Revalidation check(*cache, url, variant, offer);
    bool ok = false;
    {
      ScopedPointer<qx::transport::Revalidation> during(m_revalidation, &check);
      ok = GetTo(query, own, headers, status);
    }
    if (!ok) return false;
    // The response file is made only where a body goes to it: an unchanged
    // small answer is served from memory without one.
    if (check.Status() != 304) {
      check.Keep(qx::platform::ToUtf8(responseFile.Path()), m_contentType);
      return true;
    }
    if (check.ServeKept([&] { return qx::platform::ToUtf8(responseFile.Path()); }, keptBody)) {
      m_contentType = qx::platform::FromUtf8(check.KeptContentType());
      return true;
    }
  }
  return false;
}
