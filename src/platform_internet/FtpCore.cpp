#include "FtpCore.h"

#include "InternetErrors.h"

#include <quorvex/platform/LastError.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <unistd.h>

namespace qx::inet {
namespace {

// A listing is held whole; beyond this it is refused rather than filling
// memory.
constexpr std::size_t kListingLimit = 64u << 20;

// File data moves in pieces of this size: one system call per piece, where
// libcurl's 16 KiB default made a download cost six times as many.
constexpr long kDataBuffer = 128L * 1024;
// Writes to the local file; larger ones cost the page cache more time here.
constexpr std::size_t kWriteSize = std::size_t{64} * 1024;

template <class Value> void SetOption(CURL* easy, CURLoption option, Value value) {
  if (curl_easy_setopt(easy, option, value) != CURLE_OK)
    ThrowInternetError(ERROR_INTERNET_INTERNAL_ERROR);
}

// Whole seconds, rounded up; 0 stays 0 (no limit).
long Seconds(DWORD milliseconds) {
  return static_cast<long>((std::uint64_t{milliseconds} + 999) / 1000);
}

// Results after which the server's own refusal says best what went wrong.
bool RefusedByServer(CURLcode result) {
  switch (result) {
  case CURLE_QUOTE_ERROR:
  case CURLE_REMOTE_FILE_NOT_FOUND:
  case CURLE_REMOTE_ACCESS_DENIED:
  case CURLE_REMOTE_DISK_FULL:
  case CURLE_REMOTE_FILE_EXISTS:
  case CURLE_UPLOAD_FAILED:
  case CURLE_FTP_COULDNT_RETR_FILE:
  case CURLE_FTP_COULDNT_SET_TYPE:
  case CURLE_FTP_COULDNT_USE_REST:
  case CURLE_FTP_PORT_FAILED:
  case CURLE_FTP_PRET_FAILED:
  case CURLE_FTP_WEIRD_PASV_REPLY:
  case CURLE_FTP_WEIRD_227_FORMAT:
  case CURLE_FTP_CANT_GET_HOST:
  case CURLE_WEIRD_SERVER_REPLY:
  case CURLE_PARTIAL_FILE:
    return true;
  default:
    return false;
  }
}

} // namespace

FtpCore::FtpCore(std::shared_ptr<SessionCore> session, FtpTarget target)
    : m_session(std::move(session)), m_target(std::move(target)) {
  EnsureCurlReady();
  m_easy.reset(curl_easy_init());
  if (!m_easy) ThrowInternetError(ERROR_NOT_ENOUGH_MEMORY);
  // The login, and the directory the server starts in.
  const DWORD error = ReadDirectory({"PWD"});
  if (error != ERROR_SUCCESS) {
    m_easy.reset();
    ThrowInternetError(error);
  }
}

FtpCore::~FtpCore() {
  Close();
  if (!m_target.password.empty())
    OPENSSL_cleanse(m_target.password.data(), m_target.password.size());
}

void FtpCore::Close() {
  m_easy.reset(); // sends QUIT on the kept connection
}

std::string FtpCore::Absolute(const std::string& name) const {
  if (!name.empty() && name.front() == '/') return name;
  if (name.empty()) return m_current;
  return m_current + (m_current.empty() || m_current.back() != '/' ? "/" : "") + name;
}

std::string FtpCore::Url(const std::string& path, bool directory) const {
  const std::string& host = m_target.host;
  const bool bracket = host.find(':') != std::string::npos && host.front() != '[';
  std::string url = "ftp://";
  if (bracket) url += '[';
  url += host;
  if (bracket) url += ']';
  url += ':';
  url += std::to_string(m_target.port);
  // "%2F" makes the path absolute on the server; each segment is escaped.
  url += "/%2F";
  std::size_t start = path.find_first_not_of('/');
  bool first = true;
  while (start != std::string::npos && start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    CurlString escaped(
        curl_easy_escape(m_easy.get(), segment.c_str(), static_cast<int>(segment.size())));
    if (!escaped) ThrowInternetError(ERROR_NOT_ENOUGH_MEMORY);
    if (!first) url += '/';
    url += escaped.get();
    first = false;
    start = end + 1;
  }
  if (directory && !first) url += "/";
  return url;
}

// No exception may cross libcurl's C frames: a callback that cannot take
// its bytes ends the transfer instead.
std::size_t FtpCore::OnReply(char* data, std::size_t size, std::size_t count, void* self) {
  auto* core = static_cast<FtpCore*>(self);
  try {
    core->m_replies.AddLine(std::string_view(data, size * count));
  } catch (...) {
    core->m_outOfMemory = true;
    return 0;
  }
  return size * count;
}

std::size_t FtpCore::OnListing(char* data, std::size_t size, std::size_t count, void* self) {
  auto* core = static_cast<FtpCore*>(self);
  const std::size_t total = size * count;
  if (!core->m_listing || core->m_listing->size() + total > kListingLimit) return 0;
  try {
    core->m_listing->append(data, total);
  } catch (...) {
    core->m_outOfMemory = true;
    return 0;
  }
  return total;
}

bool FtpCore::WriteGathered() {
  std::size_t written = 0;
  while (written < m_gather.size()) {
    const ssize_t n = ::write(m_fd, m_gather.data() + written, m_gather.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      m_fileErrno = errno;
      m_gather.erase(m_gather.begin(), m_gather.begin() + static_cast<std::ptrdiff_t>(written));
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  m_gather.clear();
  return true;
}

// libcurl hands the data over 16 KiB at a time, whatever its buffer; the file
// gets it in pieces of kWriteSize.
std::size_t FtpCore::OnDownload(char* data, std::size_t size, std::size_t count, void* self) {
  auto* core = static_cast<FtpCore*>(self);
  const std::size_t total = size * count;
  std::size_t taken = 0;
  while (taken < total) {
    const std::size_t piece = std::min(total - taken, kWriteSize - core->m_gather.size());
    core->m_gather.insert(core->m_gather.end(), data + taken, data + taken + piece);
    taken += piece;
    if (core->m_gather.size() == kWriteSize && !core->WriteGathered()) return 0;
  }
  return total;
}

std::size_t FtpCore::OnUpload(char* data, std::size_t size, std::size_t count, void* self) {
  auto* core = static_cast<FtpCore*>(self);
  for (;;) {
    const ssize_t n = ::read(core->m_fd, data, size * count);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) break;
  }
  core->m_fileErrno = errno;
  return CURL_READFUNC_ABORT;
}

CURLcode FtpCore::Perform(const std::string& url, const Setup& setup) {
  CURL* e = m_easy.get();
  // Reset keeps the connection cache: the control connection stays logged in.
  curl_easy_reset(e);
  m_replies.Clear();
  m_errorText[0] = '\0';
  m_fileErrno = 0;
  m_outOfMemory = false;
  SetOption(e, CURLOPT_URL, url.c_str());
  SetOption(e, CURLOPT_PROTOCOLS_STR, "ftp");
  SetOption(e, CURLOPT_NOSIGNAL, 1L);
  SetOption(e, CURLOPT_PROXY, ""); // FTP goes to the server itself
  SetOption(e, CURLOPT_ERRORBUFFER, m_errorText);
  SetOption(e, CURLOPT_HEADERFUNCTION, &FtpCore::OnReply);
  SetOption(e, CURLOPT_HEADERDATA, this);
  if (!m_target.user.empty()) {
    SetOption(e, CURLOPT_USERNAME, m_target.user.c_str());
    SetOption(e, CURLOPT_PASSWORD, m_target.password.c_str());
  }
  SetOption(e, CURLOPT_FTP_FILEMETHOD, long{CURLFTPMETHOD_SINGLECWD});
  SetOption(e, CURLOPT_FTPPORT, m_target.passive ? nullptr : "-");
  SetOption(e, CURLOPT_FTP_SKIP_PASV_IP, 1L);
  SetOption(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_session->connectTimeout));
  SetOption(e, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(m_session->connectTimeout));
  SetOption(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, Seconds(m_session->receiveTimeout));
  // A transfer that stalls for the send or receive time-out fails.
  SetOption(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  SetOption(e, CURLOPT_LOW_SPEED_TIME,
            Seconds(std::max(m_session->sendTimeout, m_session->receiveTimeout)));
  setup(e);
  return curl_easy_perform(e);
}

DWORD FtpCore::Failure(CURLcode result) {
  if (m_outOfMemory || result == CURLE_OUT_OF_MEMORY) return ERROR_NOT_ENOUGH_MEMORY;
  if (result == CURLE_LOGIN_DENIED) return ERROR_INTERNET_INCORRECT_PASSWORD;
  if (m_fileErrno != 0) return WinErrorFromErrno(m_fileErrno);
  if (result == CURLE_FTP_ACCEPT_TIMEOUT) return ERROR_INTERNET_TIMEOUT;
  if (result == CURLE_FTP_ACCEPT_FAILED) return ERROR_INTERNET_CANNOT_CONNECT;
  const FtpReply* last = m_replies.Last();
  if (RefusedByServer(result) && last && last->code >= 400) {
    SetLastResponse(*last);
    return ERROR_INTERNET_EXTENDED_ERROR;
  }
  long osErrno = 0;
  curl_easy_getinfo(m_easy.get(), CURLINFO_OS_ERRNO, &osErrno);
  return CodeForCurlError(result, osErrno);
}

DWORD FtpCore::ReadDirectory(const std::vector<std::string>& commands) {
  HeaderList quote;
  for (const auto& command : commands) {
    curl_slist* next = curl_slist_append(quote.get(), command.c_str());
    if (!next) return ERROR_NOT_ENOUGH_MEMORY;
    // NOLINTNEXTLINE(bugprone-unused-return-value): the list lives on in `next`
    quote.release();
    quote.reset(next);
  }
  const CURLcode result = Perform(Url("/", true), [&](CURL* e) {
    SetOption(e, CURLOPT_NOBODY, 1L);
    SetOption(e, CURLOPT_QUOTE, quote.get());
  });
  if (result != CURLE_OK) return Failure(result);
  // Commands marked "*" may fail without ending the connection; the first
  // refusal is the answer.
  for (const auto& reply : m_replies.Replies()) {
    if (reply.code >= 400) {
      SetLastResponse(reply);
      return ERROR_INTERNET_EXTENDED_ERROR;
    }
  }
  for (auto reply = m_replies.Replies().rbegin(); reply != m_replies.Replies().rend(); ++reply) {
    if (auto directory = DirectoryOf257(*reply)) {
      m_current = std::move(*directory);
      return ERROR_SUCCESS;
    }
  }
  return ERROR_HTTP_INVALID_SERVER_RESPONSE;
}

DWORD FtpCore::ChangeDirectory(const std::string& directory) {
  if (!m_easy) return ERROR_INVALID_HANDLE;
  // Commands are single lines: a line break would smuggle in another one.
  if (directory.find_first_of("\r\n") != std::string::npos) return ERROR_INVALID_NAME;
  // The server resolves the new directory against ours, then names it.
  // A refused CWD must not end the control connection, as a failing quote
  // command does unless marked with "*".
  return ReadDirectory({"*CWD " + m_current, "*CWD " + directory, "PWD"});
}

DWORD FtpCore::List(const std::string& directory, std::string& listing) {
  if (!m_easy) return ERROR_INVALID_HANDLE;
  listing.clear();
  m_listing = &listing;
  const CURLcode result = Perform(Url(directory, true), [&](CURL* e) {
    SetOption(e, CURLOPT_WRITEFUNCTION, &FtpCore::OnListing);
    SetOption(e, CURLOPT_WRITEDATA, this);
  });
  m_listing = nullptr;
  return result == CURLE_OK ? ERROR_SUCCESS : Failure(result);
}

DWORD FtpCore::Download(const std::string& path, int fd, bool ascii) {
  if (!m_easy) return ERROR_INVALID_HANDLE;
  m_fd = fd;
  m_gather.clear();
  try {
    m_gather.reserve(kWriteSize);
  } catch (const std::bad_alloc&) {
    m_fd = -1;
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  const CURLcode result = Perform(Url(path, false), [&](CURL* e) {
    SetOption(e, CURLOPT_WRITEFUNCTION, &FtpCore::OnDownload);
    SetOption(e, CURLOPT_WRITEDATA, this);
    SetOption(e, CURLOPT_BUFFERSIZE, kDataBuffer);
    SetOption(e, CURLOPT_TRANSFERTEXT, ascii ? 1L : 0L);
  });
  // What arrived is written even when the transfer failed, unless the file
  // itself refused; the transfer's own failure is the one told.
  const bool flushed = m_fileErrno == 0 && WriteGathered();
  m_fd = -1;
  std::vector<char>().swap(m_gather);
  if (result != CURLE_OK) return Failure(result);
  return flushed ? ERROR_SUCCESS : WinErrorFromErrno(m_fileErrno);
}

DWORD FtpCore::Upload(int fd, std::uint64_t size, const std::string& path, bool ascii) {
  if (!m_easy) return ERROR_INVALID_HANDLE;
  m_fd = fd;
  const CURLcode result = Perform(Url(path, false), [&](CURL* e) {
    SetOption(e, CURLOPT_UPLOAD, 1L);
    SetOption(e, CURLOPT_READFUNCTION, &FtpCore::OnUpload);
    SetOption(e, CURLOPT_READDATA, this);
    SetOption(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    SetOption(e, CURLOPT_TRANSFERTEXT, ascii ? 1L : 0L);
  });
  m_fd = -1;
  return result == CURLE_OK ? ERROR_SUCCESS : Failure(result);
}

} // namespace qx::inet
