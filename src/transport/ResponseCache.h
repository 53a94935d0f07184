#pragma once

// The response cache: answers to GETs kept on disk with their validators
// (ETag, Last-Modified), so that the next GET of the same URL by the same user
// can ask the server whether they are still current. One owner-only file per
// answer, written whole (a part file, then a rename); bounded in size, the
// least recently used removed first. An entry that does not read whole is a
// miss and is removed; nothing here fails an exchange.

#include "frame/HostSettings.h"

#include "common/UniqueFd.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx::transport {

struct CacheEntry {
  std::string url;     // the full URL of the GET, UTF-8
  std::string user;    // the user it was fetched as; empty: anonymous
  std::string variant; // the caller's header text (kept only as its digest)
  std::string etag;
  std::string lastModified;
  std::string contentType;
  std::uint64_t bodyLength = 0;
  std::time_t lastUsed = 0;
  std::string path;             // the entry's file, in the cache's folder
  std::uint64_t bodyOffset = 0; // where the body starts in it
  std::string sha256;           // of the body, hex
  // The body itself when it came in with the head's first read (a small
  // answer): serving it then needs no second look at the file.
  std::optional<std::string> body;
};

class ResponseCache {
public:
  // The folder and bound of the host's settings; nullopt when the cache is
  // off or its folder cannot serve (not absolute, cannot be made, not a
  // directory, a link, not the user's own, writable by others).
  static std::optional<ResponseCache> FromSettings(const qx::settings::TransportSettings& settings);
  static std::optional<ResponseCache> FromSettings();
  // A cache over `folder` (made owner-only if missing), or nullopt as above.
  static std::optional<ResponseCache> Open(const std::string& folder, std::uint64_t maxBytes);

  const std::string& Folder() const noexcept { return m_folder; }

  // The entry for the URL, user and variant whose head reads well and whose
  // file is whole; nullopt otherwise.
  std::optional<CacheEntry> Find(const std::string& url, const std::string& user,
                                 const std::string& variant) const;
  // Copies the entry's body over `target`, checking its digest, and marks
  // the entry used. False, with the entry removed, when the body is not the
  // one kept.
  bool CopyBody(const CacheEntry& entry, const std::string& target) const;
  // For an entry whose body came with its head: whether that body is the
  // one kept, marking the entry used. False, with the entry removed, when
  // it is not (or did not come with the head).
  bool CheckReadBody(const CacheEntry& entry) const;
  // Keeps the bytes of `bodyFile` as the answer that `head` describes
  // (url, user, variant, validators, content type), replacing an older one;
  // then removes the least recently used entries beyond the bound. False when
  // nothing was kept.
  bool Store(const CacheEntry& head, const std::string& bodyFile) const;
  void Remove(const std::string& url, const std::string& user, const std::string& variant) const;

  // Every entry whose head reads well, most recently used first.
  std::vector<CacheEntry> List() const;
  // Removes every entry and every part file left behind; the count of
  // entries removed.
  int Clear() const;

private:
  ResponseCache(std::string folder, std::shared_ptr<const UniqueFd> dir, std::uint64_t maxBytes)
      : m_folder(std::move(folder)), m_dir(std::move(dir)), m_maxBytes(maxBytes) {}
  // The kept handle of the folder, which every entry is reached from.
  int Dir() const noexcept;
  std::string EntryPath(const std::string& url, const std::string& user,
                        const std::string& variant) const;
  // Whether `added` more bytes keep the folder within the bound, as far as
  // this process knows; counts them if so.
  bool MayStayWithin(std::uint64_t added) const;
  void Evict() const;
  // Marks a checked entry used and returns true, or removes a damaged one.
  bool Used(const CacheEntry& entry, bool whole) const;

  std::string m_folder;
  std::shared_ptr<const UniqueFd> m_dir;
  std::uint64_t m_maxBytes;
};

} // namespace qx::transport
