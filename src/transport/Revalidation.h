#pragma once

// One GET through the response cache: before each send it offers the
// validators of the answer kept for the user the request speaks for, and
// after the answer it records what the server said about it.

#include "transport/ResponseCache.h"

#include <quorvex/platform/WinTypes.h>

#include <functional>
#include <optional>
#include <string>

class CHttpFile;

namespace qx::transport {

class Revalidation {
public:
  // `offer`: send the kept answer's validators; without it, the exchange
  // only records the answer for keeping.
  Revalidation(const ResponseCache& cache, std::string url, std::string variant, bool offer);

  // Sets (or clears) If-None-Match and If-Modified-Since on the request for
  // the user that it now speaks for.
  void Prepare(CHttpFile& file);
  // Whether `status` completes the exchange: 304 after validators were sent.
  bool Accepts(DWORD status) const noexcept;
  // Records the answer's status, user and validators; the file is open.
  void Answered(const CHttpFile& file, DWORD status);

  // After a 304: the kept body, in `body` when it came in with the entry's
  // head (a small answer), else copied into the file `target` names (asked
  // only then); false when the kept answer cannot stand in (gone, damaged,
  // another user's).
  bool ServeKept(const std::function<std::string()>& target, std::optional<std::string>& body);
  const std::string& KeptContentType() const noexcept { return m_offered->contentType; }
  // After a 200: keeps `bodyFile` when the answer may be kept, else forgets
  // what was kept for the URL and user.
  void Keep(const std::string& bodyFile, const std::wstring& contentType) const;

  DWORD Status() const noexcept { return m_status; }

private:
  const ResponseCache& m_cache;
  std::string m_url;
  std::string m_variant;
  bool m_offer;
  std::optional<CacheEntry> m_offered; // the entry whose validators went out
  std::string m_offeredUser;

  DWORD m_status = 0;
  std::string m_user;
  std::string m_etag;
  std::string m_lastModified;
  bool m_noStore = false;
};

} // namespace qx::transport
