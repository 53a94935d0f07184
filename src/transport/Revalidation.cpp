/*
 * Carries one GET through revalidation against the response cache. Prepare finds the entry kept
 * for the request's user and sets or clears If-None-Match and If-Modified-Since. Answered records
 * the status, user, validators and whether the answer may be kept. ServeKept then serves the kept
 * body on a 304, and Keep stores or removes the entry on a 200. Both read what Answered set, so
 * Prepare must come before the send and Answered after it.
 */
#include "transport/Revalidation.h"

#include "platform/TextCodec.h"
#include "platform_internet/RequestFacts.h"

#include <quorvex/platform/Internet.h>

#include <algorithm>
#include <cctype>

namespace qx::transport {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Whether a list header (Cache-Control, Vary) holds `token` as one of its
// comma-separated items (parameters after "=" aside).
bool HasToken(const std::vector<std::string>& values, const std::string& token) {
  for (const auto& value : values) {
    const std::string text = Lower(value);
    std::size_t start = 0;
    // The test uses <= so the item after the last comma is read too: "no-cache, no-store" yields
    // "no-cache" and " no-store", and the second is trimmed before comparing.
    while (start <= text.size()) {
      std::size_t end = text.find(',', start);
      if (end == std::string::npos) end = text.size();
      std::string item = text.substr(start, end - start);
      // A parameter is dropped, so "max-age=0" compares as "max-age".
      item = item.substr(0, item.find('='));
      const auto first = item.find_first_not_of(" \t");
      const auto last = item.find_last_not_of(" \t");
      if (first != std::string::npos && item.substr(first, last - first + 1) == token) return true;
      start = end + 1;
    }
  }
  return false;
}

std::string First(const std::vector<std::string>& values) {
  return values.empty() ? std::string() : values.front();
}

} // namespace

Revalidation::Revalidation(const ResponseCache& cache, std::string url, std::string variant,
                           bool offer)
    : m_cache(cache), m_url(std::move(url)), m_variant(std::move(variant)), m_offer(offer) {}

void Revalidation::Prepare(CHttpFile& file) {
  // Each Prepare starts without an offer, so a resend never carries an entry found for an earlier
  // user.
  m_offered.reset();
  m_offeredUser = qx::inet::RequestUser(file);
  if (m_offer) m_offered = m_cache.Find(m_url, m_offeredUser, m_variant);
  const std::string etag = m_offered ? m_offered->etag : std::string();
  const std::string since = m_offered ? m_offered->lastModified : std::string();
  // An empty value removes the header, so a resend for another user carries
  // none of the first user's validators.
  const std::wstring lines = L"If-None-Match: " + qx::platform::FromUtf8(etag) +
                             L"\r\nIf-Modified-Since: " + qx::platform::FromUtf8(since);
  file.AddRequestHeaders(lines.c_str(), HTTP_ADDREQ_FLAG_REPLACE, -1);
}

bool Revalidation::Accepts(DWORD status) const noexcept {
  // A 304 counts only when validators were offered; without a kept body there is nothing it could
  // refer to.
  return status == 304 && m_offered.has_value();
}

void Revalidation::Answered(const CHttpFile& file, DWORD status) {
  m_status = status;
  m_user = qx::inet::RequestUser(file);
  m_etag = First(qx::inet::ResponseHeaderValues(file, "ETag"));
  m_lastModified = First(qx::inet::ResponseHeaderValues(file, "Last-Modified"));
  // An answer that came over a certificate the user accepted under protest
  // is good for this run only.
  m_noStore = HasToken(qx::inet::ResponseHeaderValues(file, "Cache-Control"), "no-store") ||
              HasToken(qx::inet::ResponseHeaderValues(file, "Vary"), "*") ||
              qx::inet::OverAcceptedCertificate(file);
}

bool Revalidation::ServeKept(const std::function<std::string()>& target,
                             std::optional<std::string>& body) {
  // The kept body is served only when the answer came for the same user the entry was found for.
  if (m_status != 304 || !m_offered || m_user != m_offeredUser) return false;
  // Without a body in memory, the file is copied to the target, whose name is asked for only here;
  // a digest mismatch removes the entry and returns false.
  if (!m_offered->body) return m_cache.CopyBody(*m_offered, target());
  if (!m_cache.CheckReadBody(*m_offered)) return false;
  body = std::move(m_offered->body);
  return true;
}

void Revalidation::Keep(const std::string& bodyFile, const std::wstring& contentType) const {
  // Only a 200 changes the cache; a 304 or any other status leaves the entry as it is.
  if (m_status != 200) return;
  // A forbidden or validator-less answer removes any older entry, so it cannot be offered again
  // later.
  if (m_noStore || (m_etag.empty() && m_lastModified.empty())) {
    m_cache.Remove(m_url, m_user, m_variant);
    return;
  }
  CacheEntry head;
  head.url = m_url;
  head.user = m_user;
  head.variant = m_variant;
  head.etag = m_etag;
  head.lastModified = m_lastModified;
  head.contentType = qx::platform::ToUtf8(contentType);
  // The result of Store is not used: an answer that cannot be kept simply becomes a miss next
  // time.
  m_cache.Store(head, bodyFile);
}

} // namespace qx::transport
