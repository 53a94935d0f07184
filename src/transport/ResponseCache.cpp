/*
 * Keeps HTTP answers as files in an owner-only folder, one file per URL, user and variant, named
 * by the SHA-256 of a length-prefixed key. Each file is a text head followed by the body; the head
 * is a magic line, then "name: value" lines, then a blank line, and it records the body's length
 * and SHA-256. Find reads and checks a head. CopyBody and CheckReadBody verify the digest and then
 * touch the file's mtime as its time of last use, or delete a damaged entry. Store writes a
 * randomly named part file and renames it into place, then Evict removes the least recently used
 * entries once the size bound is passed. Every file is reached through the folder descriptor
 * opened once, and a mutex-guarded map in the process remembers each folder's size.
 */
#include "transport/ResponseCache.h"

#include "common/UniqueFd.h"
#include "common/WriteAll.h"
#include "frame/HostSettings.h"
#include "platform/TextCodec.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx::transport {
namespace {

using qx::WriteAll;

// The first line of every entry; ReadHead rejects any file that does not start with it.
constexpr std::string_view kMagic = "QXWS-CACHE 1\n";
constexpr std::string_view kExtension = ".qxc";
// Starts with '.', so IsEntryName never accepts a part file, while Clear still finds leftover part
// files by this prefix.
constexpr std::string_view kPartPrefix = ".part-";
// An entry's head is small; a longer one is not ours.
constexpr std::size_t kMaxHead = std::size_t{64} * 1024;
constexpr std::size_t kBlock = std::size_t{64} * 1024;

struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestFree>;

// Fetched once: OpenSSL looks an algorithm up anew for every implicit fetch,
// which costs more than hashing a small entry.
const EVP_MD* Sha256() {
  // The static is initialised once, even across threads. If the fetch fails, it stays null, and
  // every NewDigest then returns null.
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

Digest NewDigest() {
  Digest digest(EVP_MD_CTX_new());
  if (!digest || !Sha256() || EVP_DigestInit_ex(digest.get(), Sha256(), nullptr) != 1)
    return nullptr;
  return digest;
}

// Two lowercase digits per byte, high nibble first: byte 0xA3 gives "a3", and a 32-byte SHA-256
// gives the 64 characters that ReadHead demands.
std::string Hex(const unsigned char* bytes, std::size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0xF];
  }
  return out;
}

std::string FinishHex(EVP_MD_CTX* digest) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> value{};
  unsigned length = 0;
  if (EVP_DigestFinal_ex(digest, value.data(), &length) != 1) return {};
  return Hex(value.data(), length);
}

// Returns an empty string on any failure.
std::string Sha256Hex(const std::string& text) {
  Digest digest = NewDigest();
  if (!digest || EVP_DigestUpdate(digest.get(), text.data(), text.size()) != 1) return {};
  return FinishHex(digest.get());
}

// Each head value takes one line, so CR, LF or NUL would break the head's structure; Store refuses
// all three.
bool OneLine(const std::string& text) {
  return text.find_first_of("\r\n", 0) == std::string::npos && text.find('\0') == std::string::npos;
}

ssize_t ReadSome(int fd, char* data, std::size_t count) {
  for (;;) {
    const ssize_t n = ::read(fd, data, count);
    // Retries on EINTR; otherwise it returns read's result, 0 at end of file and -1 with errno on
    // error.
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// Makes `folder` and its missing parents, owner-only.
bool MakeFolders(const std::string& folder) {
  std::string path;
  // Walks from just after the leading slash: "/a/b/c" makes "/a", then "/a/b", then "/a/b/c".
  // EEXIST is accepted, and a prefix ending in '/' from a doubled slash is skipped.
  std::size_t start = 1;
  while (start <= folder.size()) {
    std::size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    path = folder.substr(0, end);
    start = end + 1;
    if (path.empty() || path.back() == '/') continue;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// The folder, opened and kept: every entry is reached from this handle, so
// that a folder swapped for a link after the check is never followed. Not
// valid when the folder cannot serve.
UniqueFd OpenUsableFolder(const std::string& folder) {
  // Only absolute paths are accepted. A missing folder is made once and then opened again, and
  // O_NOFOLLOW refuses a link as the last component.
  if (folder.empty() || folder.front() != '/') return UniqueFd();
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  UniqueFd dir(::open(folder.c_str(), kFlags));
  if (!dir.Valid() && errno == ENOENT && MakeFolders(folder))
    dir = UniqueFd(::open(folder.c_str(), kFlags));
  struct stat info {};
  if (!dir.Valid() || ::fstat(dir.Get(), &info) != 0) return UniqueFd();
  // Another user's folder, or one that others may write, could hand us
  // answers that no server gave.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0)
    return UniqueFd();
  return dir;
}

// The names in the folder `dir` holds, read through a handle of its own.
std::vector<std::string> NamesIn(int dir) {
  std::vector<std::string> names;
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return names;
  DIR* stream = ::fdopendir(listing);
  if (!stream) {
    ::close(listing);
    return names;
  }
  while (const dirent* entry = ::readdir(stream))
    names.emplace_back(entry->d_name);
  ::closedir(stream);
  return names;
}

// The head of an entry file, or nullopt when it does not read as one.
std::optional<CacheEntry> ReadHead(int fd, const std::string& path) {
  std::string head;
  std::array<char, 4096> block;
  std::size_t end = std::string::npos;
  // Reads in 4 KiB blocks until a blank line ends the head or 64 KiB has been read; end of file
  // before that means the file is not an entry.
  while (end == std::string::npos && head.size() < kMaxHead) {
    const ssize_t n = ReadSome(fd, block.data(), block.size());
    if (n <= 0) return std::nullopt;
    head.append(block.data(), static_cast<std::size_t>(n));
    end = head.find("\n\n");
  }
  if (end == std::string::npos || head.compare(0, kMagic.size(), kMagic) != 0) return std::nullopt;
  CacheEntry entry;
  entry.path = path;
  entry.bodyOffset = end + 2;
  bool haveLength = false;
  std::size_t pos = kMagic.size();
  // Each line between the magic line and the blank line must be "name: value". Unknown names are
  // ignored, and a repeated name keeps its last value.
  while (pos < end) {
    const std::size_t eol = head.find('\n', pos);
    const std::string line = head.substr(pos, eol - pos);
    pos = eol + 1;
    const auto colon = line.find(": ");
    if (colon == std::string::npos) return std::nullopt;
    const std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 2);
    if (name == "url")
      entry.url = std::move(value);
    else if (name == "user")
      entry.user = std::move(value);
    else if (name == "variant")
      entry.variant = std::move(value);
    else if (name == "etag")
      entry.etag = std::move(value);
    else if (name == "last-modified")
      entry.lastModified = std::move(value);
    else if (name == "content-type")
      entry.contentType = std::move(value);
    else if (name == "sha256")
      entry.sha256 = std::move(value);
    else if (name == "length") {
      // At most 19 digits, so stoull cannot overflow: 9999999999999999999 is below 2^64.
      if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
          value.size() > 19)
        return std::nullopt;
      entry.bodyLength = std::stoull(value);
      haveLength = true;
    }
  }
  // An entry needs a length, a URL, a 64-character digest, and at least one of etag or
  // last-modified.
  if (!haveLength || entry.url.empty() || entry.sha256.size() != 64 ||
      (entry.etag.empty() && entry.lastModified.empty()))
    return std::nullopt;
  struct stat info {};
  // The file's size must equal exactly the head plus the recorded length, so a cut or padded file
  // is rejected before its digest is read.
  if (::fstat(fd, &info) != 0 ||
      static_cast<std::uint64_t>(info.st_size) != entry.bodyOffset + entry.bodyLength)
    return std::nullopt;
  entry.lastUsed = info.st_mtime;
  // When the first reads already took in the whole body, it is kept in memory. For example, a
  // 300-byte head with a 1000-byte body fits inside one 4 KiB block.
  if (head.size() >= entry.bodyOffset + entry.bodyLength)
    entry.body = head.substr(entry.bodyOffset, entry.bodyLength);
  return entry;
}

UniqueFd OpenEntry(int dir, const std::string& name) {
  // O_NOFOLLOW makes a link in an entry's place fail to open.
  return UniqueFd(::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
}

std::optional<CacheEntry> LoadEntry(int dir, const std::string& path) {
  const UniqueFd fd = OpenEntry(dir, path);
  if (!fd.Valid()) return std::nullopt;
  return ReadHead(fd.Get(), path);
}

std::string HeadText(const CacheEntry& e, const std::string& sha256) {
  std::string text(kMagic);
  text += "url: " + e.url + "\n";
  text += "user: " + e.user + "\n";
  // The head stores the variant's SHA-256, not its text; Find compares against the same hash.
  text += "variant: " + Sha256Hex(e.variant) + "\n";
  if (!e.etag.empty()) text += "etag: " + e.etag + "\n";
  if (!e.lastModified.empty()) text += "last-modified: " + e.lastModified + "\n";
  if (!e.contentType.empty()) text += "content-type: " + e.contentType + "\n";
  text += "length: " + std::to_string(e.bodyLength) + "\n";
  text += "sha256: " + sha256 + "\n\n";
  return text;
}

// A new owner-only part file in `dir`, its name in `name`.
UniqueFd MakePartFile(int dir, std::string& name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 8> random{};
  // Each of 8 random bytes picks one of 36 characters (byte % 36). O_EXCL makes an existing name
  // fail with EEXIST and leads to a new try, up to 100 tries, while any other error ends the loop
  // at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) return UniqueFd();
    name = std::string(kPartPrefix);
    for (const unsigned char byte : random)
      name += kLetters[byte % (sizeof kLetters - 1)];
    UniqueFd fd(
        ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Valid() || errno != EEXIST) return fd;
  }
  return UniqueFd();
}

bool IsEntryName(const std::string& name) {
  // A name must be longer than ".qxc" and must not start with '.', which keeps part files out.
  return name.size() > kExtension.size() && name.front() != '.' &&
         name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) == 0;
}

} // namespace

std::optional<ResponseCache>
ResponseCache::FromSettings(const qx::settings::TransportSettings& settings) {
  if (settings.responseCacheFolder.empty()) return std::nullopt;
  return Open(qx::platform::ToUtf8(settings.responseCacheFolder), settings.responseCacheMaxBytes);
}

std::optional<ResponseCache> ResponseCache::FromSettings() {
  return FromSettings(qx::settings::ReadTransportSettings());
}

std::optional<ResponseCache> ResponseCache::Open(const std::string& folder,
                                                 std::uint64_t maxBytes) {
  std::string path = folder;
  // Trailing slashes are cut but a lone "/" is kept, so "/c/" and "/c" share one key in the size
  // map. A zero bound means no cache.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  if (maxBytes == 0) return std::nullopt;
  UniqueFd dir = OpenUsableFolder(path);
  if (!dir.Valid()) return std::nullopt;
  // The descriptor is shared, so copies of the cache use one handle, and it is closed when the
  // last copy goes.
  return ResponseCache(std::move(path), std::make_shared<const UniqueFd>(std::move(dir)), maxBytes);
}

int ResponseCache::Dir() const noexcept {
  return m_dir->Get();
}

std::string ResponseCache::EntryPath(const std::string& url, const std::string& user,
                                     const std::string& variant) const {
  // Lengths first, so that no two triples make the same text.
  const std::string key =
      std::to_string(url.size()) + ":" + url + std::to_string(user.size()) + ":" + user + variant;
  return Sha256Hex(key) + std::string(kExtension);
}

std::optional<CacheEntry> ResponseCache::Find(const std::string& url, const std::string& user,
                                              const std::string& variant) const {
  const std::string path = EntryPath(url, user, variant);
  const UniqueFd fd = OpenEntry(Dir(), path);
  // A file that is there but cannot serve is removed; a process short of
  // descriptors or memory has found nothing wrong with it.
  if (!fd.Valid() && (errno == ENOENT || errno == EMFILE || errno == ENFILE || errno == ENOMEM))
    return std::nullopt;
  // A file that opens but has no valid head, or that fails to open for another reason, is
  // unlinked.
  auto entry = fd.Valid() ? ReadHead(fd.Get(), path) : std::nullopt;
  if (!entry) {
    ::unlinkat(Dir(), path.c_str(), 0);
    return std::nullopt;
  }
  // A file whose head names another key is left in place, and nothing is returned.
  if (entry->url != url || entry->user != user || entry->variant != Sha256Hex(variant))
    return std::nullopt;
  return entry;
}

namespace {

// Copies `length` bytes from `in` to `out`, adding them to `digest`.
bool CopyDigested(int in, int out, std::uint64_t length, EVP_MD_CTX* digest) {
  const std::unique_ptr<char[]> block(new char[kBlock]);
  while (length > 0) {
    const ssize_t n = ReadSome(in, block.get(), std::min<std::uint64_t>(length, kBlock));
    if (n <= 0) return false;
    const auto count = static_cast<std::size_t>(n);
    if (EVP_DigestUpdate(digest, block.get(), count) != 1 || !WriteAll(out, block.get(), count))
      return false;
    length -= count;
  }
  return true;
}

} // namespace

bool ResponseCache::CopyBody(const CacheEntry& entry, const std::string& target) const {
  // A body held in memory has its digest checked before anything is written. Otherwise the body is
  // streamed from bodyOffset while being hashed, and the digest is compared only after the copy,
  // so on false the target may already hold bytes. ftruncate cuts off any longer old content.
  if (entry.body) {
    if (!CheckReadBody(entry)) return false;
    // Written over and cut to length rather than opened with O_TRUNC: ext4
    // flushes a file truncated to zero when it is closed, and the unlink of
    // the temporary file then waits for that write to reach the disk.
    const UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    return out.Valid() && WriteAll(out.Get(), entry.body->data(), entry.body->size()) &&
           ::ftruncate(out.Get(), static_cast<off_t>(entry.bodyLength)) == 0;
  }
  // A target that cannot be written is no fault of the entry's.
  const UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (!out.Valid()) return false;
  Digest digest = NewDigest();
  const UniqueFd in = OpenEntry(Dir(), entry.path);
  const bool whole = digest && in.Valid() &&
                     ::lseek(in.Get(), static_cast<off_t>(entry.bodyOffset), SEEK_SET) >= 0 &&
                     CopyDigested(in.Get(), out.Get(), entry.bodyLength, digest.get()) &&
                     FinishHex(digest.get()) == entry.sha256;
  return Used(entry, whole) && ::ftruncate(out.Get(), static_cast<off_t>(entry.bodyLength)) == 0;
}

bool ResponseCache::CheckReadBody(const CacheEntry& entry) const {
  Digest digest = NewDigest();
  // True only for a body held in memory whose digest matches.
  const bool whole = entry.body && digest &&
                     EVP_DigestUpdate(digest.get(), entry.body->data(), entry.body->size()) == 1 &&
                     FinishHex(digest.get()) == entry.sha256;
  return Used(entry, whole);
}

bool ResponseCache::Used(const CacheEntry& entry, bool whole) const {
  // A mismatch deletes the entry. A match sets its mtime to now, which makes it the newest for
  // List and the last for Evict.
  if (!whole) {
    ::unlinkat(Dir(), entry.path.c_str(), 0);
    return false;
  }
  // The entry's time of change is its time of last use.
  ::utimensat(Dir(), entry.path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
  return true;
}

bool ResponseCache::Store(const CacheEntry& head, const std::string& bodyFile) const {
  const std::string path = EntryPath(head.url, head.user, head.variant);
  // A value with a line break stores nothing and removes any older entry under the same key.
  if (!OneLine(head.url) || !OneLine(head.user) || !OneLine(head.etag) ||
      !OneLine(head.lastModified) || !OneLine(head.contentType)) {
    ::unlinkat(Dir(), path.c_str(), 0);
    return false;
  }
  const UniqueFd in(::open(bodyFile.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  // The body must be a regular file.
  if (!in.Valid() || ::fstat(in.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  CacheEntry entry = head;
  entry.bodyLength = static_cast<std::uint64_t>(info.st_size);
  // The digest is known only at the end: its place in the head is written
  // over once the body is in.
  const std::string placeholder(64, '0');
  const std::string text = HeadText(entry, placeholder);
  // An answer larger than the whole bound drops the old entry and is not stored. For example, with
  // a bound of 1000, a 300-byte head and an 800-byte body make 1100.
  if (entry.bodyLength + text.size() > m_maxBytes) {
    ::unlinkat(Dir(), path.c_str(), 0);
    return false;
  }
  std::string part;
  const UniqueFd out = MakePartFile(Dir(), part);
  if (!out.Valid()) return false;
  Digest digest = NewDigest();
  bool ok = digest && WriteAll(out.Get(), text.data(), text.size());
  const std::unique_ptr<char[]> block(new char[kBlock]);
  std::uint64_t copied = 0;
  // Copies in 64 KiB blocks and hashes each block on the way.
  while (ok) {
    const ssize_t n = ReadSome(in.Get(), block.get(), kBlock);
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    const auto count = static_cast<std::size_t>(n);
    ok = EVP_DigestUpdate(digest.get(), block.get(), count) == 1 &&
         WriteAll(out.Get(), block.get(), count);
    copied += count;
  }
  // The count must match the size fstat gave, so a body file that changed length during the copy
  // is refused.
  ok = ok && copied == entry.bodyLength;
  if (ok) {
    const std::string sha = FinishHex(digest.get());
    const auto at = text.find("sha256: " + placeholder);
    ok = sha.size() == 64 &&
         ::pwrite(out.Get(), sha.data(), sha.size(), static_cast<off_t>(at + 8)) == 64 &&
         ::renameat(Dir(), part.c_str(), Dir(), path.c_str()) == 0;
  }
  if (!ok) {
    ::unlinkat(Dir(), part.c_str(), 0);
    return false;
  }
  // An answer that replaced an older one is counted whole: the bound is
  // kept, if anything, too early.
  if (!MayStayWithin(text.size() + entry.bodyLength)) Evict();
  return true;
}

void ResponseCache::Remove(const std::string& url, const std::string& user,
                           const std::string& variant) const {
  ::unlinkat(Dir(), EntryPath(url, user, variant).c_str(), 0);
}

std::vector<CacheEntry> ResponseCache::List() const {
  std::vector<CacheEntry> entries;
  for (const auto& name : NamesIn(Dir())) {
    if (!IsEntryName(name)) continue;
    // Entries without a valid head are skipped but not removed. The list is sorted with the most
    // recently used first.
    if (auto entry = LoadEntry(Dir(), name)) entries.push_back(std::move(*entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const CacheEntry& a, const CacheEntry& b) { return a.lastUsed > b.lastUsed; });
  return entries;
}

int ResponseCache::Clear() const {
  int removed = 0;
  for (const auto& name : NamesIn(Dir())) {
    // Removes entries and leftover part files, but counts only the entries.
    if (!IsEntryName(name) && name.rfind(kPartPrefix, 0) != 0) continue;
    if (::unlinkat(Dir(), name.c_str(), 0) == 0 && IsEntryName(name)) ++removed;
  }
  return removed;
}

namespace {

// What this process last learnt of each folder's size, so that a run of
// small answers does not list the folder at every one. Other processes may
// add to it meanwhile: the folder is listed again after a while.
struct KnownSize {
  std::uint64_t bytes = 0;
  std::chrono::steady_clock::time_point listed;
};
constexpr auto kListAgainAfter = std::chrono::seconds(30);

std::mutex& KnownSizesLock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, KnownSize>& KnownSizes() {
  static std::map<std::string, KnownSize> sizes;
  return sizes;
}

} // namespace

// True only when the folder was listed within the last 30 s and the known total plus `added` fits;
// the total then grows. For example, with a bound of 1000, a known 900 plus 50 gives true and 950,
// and a further 80 then gives false. False leads Store to call Evict, which lists the folder
// again.
bool ResponseCache::MayStayWithin(std::uint64_t added) const {
  const std::lock_guard<std::mutex> guard(KnownSizesLock());
  auto& sizes = KnownSizes();
  const auto found = sizes.find(m_folder);
  if (found == sizes.end() ||
      std::chrono::steady_clock::now() - found->second.listed > kListAgainAfter ||
      found->second.bytes + added > m_maxBytes)
    return false;
  found->second.bytes += added;
  return true;
}

void ResponseCache::Evict() const {
  struct Seen {
    std::string path;
    std::uint64_t bytes;
    struct timespec used;
  };
  std::vector<Seen> seen;
  std::uint64_t total = 0;
  for (const auto& name : NamesIn(Dir())) {
    if (!IsEntryName(name)) continue;
    struct stat info {};
    // Only regular files reached without following links are counted.
    if (::fstatat(Dir(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
      continue;
    seen.push_back({name, static_cast<std::uint64_t>(info.st_size), info.st_mtim});
    total += static_cast<std::uint64_t>(info.st_size);
  }
  const auto remember = [&] {
    const std::lock_guard<std::mutex> guard(KnownSizesLock());
    KnownSizes()[m_folder] = {total, std::chrono::steady_clock::now()};
  };
  // Within the bound, the total is only recorded.
  if (total <= m_maxBytes) return remember();
  // Oldest mtime first, with ties broken by nanoseconds.
  std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) {
    return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec
                                          : a.used.tv_nsec < b.used.tv_nsec;
  });
  for (const auto& entry : seen) {
    if (total <= m_maxBytes) break;
    // The size is subtracted only when the unlink succeeds, and removal stops as soon as the total
    // fits again.
    if (::unlinkat(Dir(), entry.path.c_str(), 0) == 0) total -= entry.bytes;
  }
  remember();
}

} // namespace qx::transport
