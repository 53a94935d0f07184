#include "FtpCore.h"

#include "CurlOption.h"
#include "InternetErrors.h"

#include <quorvex/platform/LastError.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <new>
#include <sys/socket.h>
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

// Whether `socket`'s peer has the address `ip` (numeric, as libcurl gives
// the control connection's peer). An IPv4 peer on an IPv6 socket counts as
// its IPv4 address.
bool PeerIs(curl_socket_t socket, const char* ip) {
  if (!ip || !*ip) return false;
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
  in_addr v4{};
  in6_addr v6{};
  if (peer.ss_family == AF_INET) {
    const auto& address = reinterpret_cast<const sockaddr_in&>(peer).sin_addr;
    return ::inet_pton(AF_INET, ip, &v4) == 1 && address.s_addr == v4.s_addr;
  }
  if (peer.ss_family != AF_INET6) return false;
  const auto& address = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
  if (::inet_pton(AF_INET6, ip, &v6) == 1) return std::memcmp(&address, &v6, sizeof v6) == 0;
  return IN6_IS_ADDR_V4MAPPED(&address) && ::inet_pton(AF_INET, ip, &v4) == 1 &&
         std::memcmp(&address.s6_addr[12], &v4, sizeof v4) == 0;
}

} // namespace

// The password lives in m_target, which wipes it when destroyed, also when
// this constructor throws.
FtpCore::FtpCore(std::shared_ptr<SessionCore> session, FtpTarget target)
    : m_session(std::move(session)), m_target(std::move(target)) {
  EnsureCurlReady();
  m_easy.reset(curl_easy_init());
  m_multi.reset(curl_multi_init());
  if (!m_easy || !m_multi) ThrowInternetError(ERROR_NOT_ENOUGH_MEMORY);
  // The login, and the directory the server starts in.
  const DWORD error = ReadDirectory({"PWD"});
  if (error != ERROR_SUCCESS) {
    m_multi.reset();
    m_easy.reset();
    DWORD code = 0;
    std::wstring reply;
    if (error == ERROR_INTERNET_EXTENDED_ERROR && InternetGetLastResponseInfo(code, reply))
      ThrowRefusal(std::move(reply));
    ThrowInternetError(error);
  }
}

FtpCore::~FtpCore() {
  Close();
}

void FtpCore::Close() {
  m_multi.reset(); // sends QUIT on the kept connection
  m_easy.reset();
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
  core->m_bodyBytes += total;
  core->m_progress.Add(total);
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
  if (core->m_bodyBytes == 0) {
    curl_off_t length = -1;
    curl_easy_getinfo(core->m_easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    core->m_progress.SetTotal(length >= 0 ? length : -1);
  }
  core->m_bodyBytes += total;
  core->m_progress.Add(total);
  return total;
}

std::size_t FtpCore::OnUpload(char* data, std::size_t size, std::size_t count, void* self) {
  auto* core = static_cast<FtpCore*>(self);
  for (;;) {
    const ssize_t n = ::read(core->m_fd, data, size * count);
    if (n >= 0) {
      core->m_progress.Add(static_cast<std::uint64_t>(n));
      return static_cast<std::size_t>(n);
    }
    if (errno != EINTR) break;
  }
  core->m_fileErrno = errno;
  return CURL_READFUNC_ABORT;
}

// In active mode the server connects to a port of ours, which any process
// could reach first; only the server's own address may deliver or take the
// file.
int FtpCore::OnSocket(void* self, curl_socket_t socket, curlsocktype purpose) {
  if (purpose != CURLSOCKTYPE_ACCEPT) return CURL_SOCKOPT_OK;
  auto* core = static_cast<FtpCore*>(self);
  char* server = nullptr;
  curl_easy_getinfo(core->m_easy.get(), CURLINFO_PRIMARY_IP, &server);
  errno = 0;
  if (PeerIs(socket, server)) return CURL_SOCKOPT_OK;
  // A connection reset before it was taken has no peer left to name; it is
  // refused all the same and fails as the reset it was.
  (errno == ENOTCONN ? core->m_dataPeerReset : core->m_foreignDataPeer) = true;
  return CURL_SOCKOPT_ERROR;
}

CURLcode FtpCore::Perform(const std::string& url, const Setup& setup, QXProgressDirection direction,
                          std::int64_t total, bool announce) {
  CURL* e = m_easy.get();
  // Reset keeps the connection cache: the control connection stays logged in.
  curl_easy_reset(e);
  m_replies.Clear();
  m_errorText[0] = '\0';
  m_fileErrno = 0;
  m_outOfMemory = false;
  m_foreignDataPeer = false;
  m_dataPeerReset = false;
  SetOption(e, CURLOPT_URL, url.c_str());
  SetOption(e, CURLOPT_PROTOCOLS_STR, "ftp");
  SetOption(e, CURLOPT_NOSIGNAL, 1L);
  SetOption(e, CURLOPT_PROXY, ""); // FTP goes to the server itself
  SetOption(e, CURLOPT_ERRORBUFFER, m_errorText);
  SetOption(e, CURLOPT_HEADERFUNCTION, &FtpCore::OnReply);
  SetOption(e, CURLOPT_HEADERDATA, this);
  if (!m_target.user.empty()) {
    SetOption(e, CURLOPT_USERNAME, m_target.user.c_str());
    SetOption(e, CURLOPT_PASSWORD, m_target.password.CStr());
  }
  // Paths go whole into RETR, STOR and LIST: the server's working directory
  // is left where ChangeDirectory put it.
  SetOption(e, CURLOPT_FTP_FILEMETHOD, long{CURLFTPMETHOD_NOCWD});
  SetOption(e, CURLOPT_FTPPORT, m_target.passive ? nullptr : "-");
  SetOption(e, CURLOPT_FTP_SKIP_PASV_IP, 1L);
  SetOption(e, CURLOPT_SOCKOPTFUNCTION, &FtpCore::OnSocket);
  SetOption(e, CURLOPT_SOCKOPTDATA, this);
  SetOption(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_session->connectTimeout));
  SetOption(e, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(m_session->connectTimeout));
  SetOption(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, Seconds(m_session->receiveTimeout));
  // A transfer that stalls for the send or receive time-out fails.
  SetOption(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  SetOption(e, CURLOPT_LOW_SPEED_TIME,
            Seconds(std::max(m_session->sendTimeout, m_session->receiveTimeout)));
  setup(e);
  m_bodyBytes = 0;
  const auto shown = [&] { return url; };
  m_trace.Begin(m_session->traceId, ExchangeTrace::Protocol::Ftp, shown, false);
  m_trace.Install(e);
  m_progress.Begin(direction, total, shown, announce);
  const CURLcode result = m_progress.Cancelled() ? CURLE_ABORTED_BY_CALLBACK : Drive();
  // libcurl logs in again by itself when the kept control connection has
  // died (a server's idle time-out): the server's directory is then the
  // login's, until a PWD names it or a change restores it.
  long connects = 0;
  m_reconnected = m_loggedIn &&
                  curl_easy_getinfo(e, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK &&
                  connects > 0;
  if (m_reconnected) m_directoryLost = true;
  if (m_trace.On()) {
    long osErrno = 0;
    curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &osErrno);
    const FtpReply* last = m_replies.Last();
    const DWORD code = result == CURLE_OK  ? ERROR_SUCCESS
                       : m_foreignDataPeer ? ERROR_INTERNET_CANNOT_CONNECT
                       : m_dataPeerReset   ? ERROR_INTERNET_CONNECTION_RESET
                       : RefusedByServer(result) && last && last->code >= 400
                           ? ERROR_INTERNET_EXTENDED_ERROR
                           : CodeForCurlError(result, osErrno);
    m_trace.End(e, m_bodyBytes, code);
  }
  return result;
}

CURLcode FtpCore::Drive() {
  CURL* e = m_easy.get();
  if (curl_multi_add_handle(m_multi.get(), e) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  CURLcode result = CURLE_OK;
  for (bool done = false; !done;) {
    int running = 0;
    if (curl_multi_perform(m_multi.get(), &running) != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &left)) {
      if (message->msg == CURLMSG_DONE) {
        done = true;
        result = message->data.result;
      }
    }
    if (done) break;
    m_progress.Tick();
    if (m_progress.Cancelled()) {
      // Leaving the multi handle mid-transfer closes the connection.
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    curl_multi_poll(m_multi.get(), nullptr, 0, static_cast<int>(m_progress.WaitMilliseconds(1000)),
                    nullptr);
  }
  curl_multi_remove_handle(m_multi.get(), e);
  return result;
}

DWORD FtpCore::Failure(CURLcode result) {
  if (m_outOfMemory || result == CURLE_OUT_OF_MEMORY) return ERROR_NOT_ENOUGH_MEMORY;
  if (result == CURLE_LOGIN_DENIED) return ERROR_INTERNET_INCORRECT_PASSWORD;
  if (m_fileErrno != 0) return WinErrorFromErrno(m_fileErrno);
  if (result == CURLE_FTP_ACCEPT_TIMEOUT) return ERROR_INTERNET_TIMEOUT;
  // A data connection from elsewhere: the server's own never came.
  if (m_dataPeerReset) return ERROR_INTERNET_CONNECTION_RESET;
  if (result == CURLE_FTP_ACCEPT_FAILED || m_foreignDataPeer) return ERROR_INTERNET_CANNOT_CONNECT;
  const FtpReply* last = m_replies.Last();
  if (RefusedByServer(result) && last && last->code >= 400) {
    SetLastResponse(*last);
    return ERROR_INTERNET_EXTENDED_ERROR;
  }
  long osErrno = 0;
  curl_easy_getinfo(m_easy.get(), CURLINFO_OS_ERRNO, &osErrno);
  return CodeForCurlError(result, osErrno);
}

DWORD FtpCore::ReadDirectory(const std::vector<std::string>& commands, std::size_t mayFail) {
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
  // refusal is the answer. Each command has one reply, the last ones (a new
  // login's come before them).
  const auto& replies = m_replies.Replies();
  if (replies.size() < commands.size()) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  for (std::size_t i = replies.size() - commands.size() + mayFail; i < replies.size(); ++i) {
    if (replies[i].code >= 400) {
      SetLastResponse(replies[i]);
      return ERROR_INTERNET_EXTENDED_ERROR;
    }
  }
  for (auto reply = m_replies.Replies().rbegin(); reply != m_replies.Replies().rend(); ++reply) {
    if (auto directory = DirectoryOf257(*reply)) {
      m_current = std::move(*directory);
      m_directoryLost = false;
      m_loggedIn = true;
      return ERROR_SUCCESS;
    }
  }
  return ERROR_HTTP_INVALID_SERVER_RESPONSE;
}

DWORD FtpCore::ReadCurrentDirectory() {
  if (!m_easy) return ERROR_INVALID_HANDLE;
  // After a new login the server is first taken back to where the
  // connection stood, if that is still there.
  const std::vector<std::string> restored = {"*CWD " + m_current, "PWD"};
  if (m_directoryLost) return ReadDirectory(restored, 1);
  const DWORD error = ReadDirectory({"PWD"});
  return m_reconnected ? ReadDirectory(restored, 1) : error;
}

DWORD FtpCore::ChangeDirectory(const std::string& directory) {
  if (!m_easy) return ERROR_INVALID_HANDLE;
  // Commands are single lines: a line break would smuggle in another one.
  if (directory.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    return ERROR_INVALID_NAME;
  // The server resolves the new directory against its own, then names it.
  // A refused CWD must not end the control connection, as a failing quote
  // command does unless marked with "*".
  const std::vector<std::string> change = {"*CWD " + directory, "PWD"};
  const bool relative = directory.empty() || directory.front() != '/';
  if (!relative) return ReadDirectory(change);
  // A new control connection starts where the login puts it: a relative
  // change goes from where the old one stood, if that is still there.
  const std::vector<std::string> restored = {"*CWD " + m_current, change[0], change[1]};
  if (m_directoryLost) return ReadDirectory(restored, 1);
  const DWORD error = ReadDirectory(change);
  return m_reconnected ? ReadDirectory(restored, 1) : error;
}

DWORD FtpCore::List(const std::string& directory, std::string& listing) {
  if (!m_easy) return ERROR_INVALID_HANDLE;
  listing.clear();
  m_listing = &listing;
  const CURLcode result = Perform(
      Url(directory, true),
      [&](CURL* e) {
        SetOption(e, CURLOPT_WRITEFUNCTION, &FtpCore::OnListing);
        SetOption(e, CURLOPT_WRITEDATA, this);
      },
      QXProgressReceiving, -1, true);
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
  const CURLcode result = Perform(
      Url(path, false),
      [&](CURL* e) {
        SetOption(e, CURLOPT_WRITEFUNCTION, &FtpCore::OnDownload);
        SetOption(e, CURLOPT_WRITEDATA, this);
        SetOption(e, CURLOPT_BUFFERSIZE, kDataBuffer);
        SetOption(e, CURLOPT_TRANSFERTEXT, ascii ? 1L : 0L);
      },
      QXProgressReceiving, -1, true);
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
  const CURLcode result = Perform(
      Url(path, false),
      [&](CURL* e) {
        SetOption(e, CURLOPT_UPLOAD, 1L);
        SetOption(e, CURLOPT_READFUNCTION, &FtpCore::OnUpload);
        SetOption(e, CURLOPT_READDATA, this);
        SetOption(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
        SetOption(e, CURLOPT_TRANSFERTEXT, ascii ? 1L : 0L);
      },
      QXProgressSending, static_cast<std::int64_t>(size), true);
  m_fd = -1;
  return result == CURLE_OK ? ERROR_SUCCESS : Failure(result);
}

} // namespace qx::inet
