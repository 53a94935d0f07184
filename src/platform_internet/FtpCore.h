#pragma once

// One FTP control connection over a libcurl easy handle. libcurl keeps the
// connection alive between transfers of the same handle (curl_easy_reset
// keeps its connection cache), so a CFtpConnection logs in once.
//
// The server's own working directory is the connection's current directory.
// libcurl is told never to change it (CURLFTPMETHOD_NOCWD with absolute
// paths): only ChangeDirectory sends CWD, so the server resolves a relative
// change from where the connection stands, and no later change depends on an
// earlier directory still being there. Transfers name absolute paths, made
// from the directory the server last named.

#include "CurlHandles.h"
#include "FtpReplies.h"
#include "FtpSecret.h"
#include "ProgressReport.h"
#include "SessionCore.h"
#include "Trace.h"

#include <quorvex/platform/WinTypes.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qx::inet {

struct FtpTarget {
  std::string host; // UTF-8, as given
  unsigned port = 21;
  std::string user; // empty: anonymous
  FtpSecret password;
  bool passive = false;
};

class FtpCore {
public:
  // Connects and logs in; throws CInternetException on failure (for a
  // refusal by the server, with its reply as the extended text).
  FtpCore(std::shared_ptr<SessionCore> session, FtpTarget target);
  ~FtpCore();
  FtpCore(const FtpCore&) = delete;
  FtpCore& operator=(const FtpCore&) = delete;

  // The operations below return the platform's error code (ERROR_SUCCESS on
  // success) and set nothing else; the caller sets the last error.
  bool IsOpen() const noexcept { return m_easy != nullptr; }
  // The directory the server named last.
  const std::string& CurrentDirectory() const noexcept { return m_current; }
  // Asks the server (PWD) and keeps its answer in CurrentDirectory.
  DWORD ReadCurrentDirectory();
  // CWD, then PWD. A refused change leaves the server's directory, and
  // CurrentDirectory, as they were.
  DWORD ChangeDirectory(const std::string& directory);
  // The listing text (LIST) of an absolute directory.
  DWORD List(const std::string& directory, std::string& listing);
  // Streams an absolute remote file into `fd`.
  DWORD Download(const std::string& path, int fd, bool ascii);
  // Streams `size` bytes from `fd` into an absolute remote file.
  DWORD Upload(int fd, std::uint64_t size, const std::string& path, bool ascii);
  // Logs out; later operations fail with ERROR_INVALID_HANDLE.
  void Close();

  // `name` resolved against the current directory (the server resolves "."
  // and ".." itself), for a transfer.
  std::string Absolute(const std::string& name) const;

private:
  using Setup = std::function<void(CURL*)>;

  static std::size_t OnReply(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnListing(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnDownload(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnUpload(char* data, std::size_t size, std::size_t count, void* self);
  // Refuses an accepted data connection that comes from another address
  // than the control connection's peer.
  static int OnSocket(void* self, curl_socket_t socket, curlsocktype purpose);

  std::string Url(const std::string& path, bool directory) const;
  // One operation, driven through the multi handle so that the progress
  // handler is heard while it waits; `announce` reports its start at once.
  CURLcode Perform(const std::string& url, const Setup& setup,
                   QXProgressDirection direction = QXProgressReceiving, std::int64_t total = -1,
                   bool announce = false);
  CURLcode Drive();
  // The code for a failed Perform: the server's refusal (12003, with its
  // reply kept for InternetGetLastResponseInfo), a local file error, or the
  // transport's code.
  DWORD Failure(CURLcode result);
  // Sends `commands` (the last a PWD) and keeps the directory it names. A
  // refusal of any but the first `mayFail` commands fails the call.
  DWORD ReadDirectory(const std::vector<std::string>& commands, std::size_t mayFail = 0);

  std::shared_ptr<SessionCore> m_session;
  FtpTarget m_target;
  EasyHandle m_easy;
  // Holds the kept control connection between operations.
  MultiHandle m_multi;
  char m_errorText[CURL_ERROR_SIZE] = {};
  FtpReplyReader m_replies;
  std::string m_current = "/";
  // Set once the first login has named its directory.
  bool m_loggedIn = false;
  // A new control connection was made since the server last named
  // m_current: the server stands in the login's directory.
  bool m_directoryLost = false;
  // The last transfer made a new control connection.
  bool m_reconnected = false;

  // The transfer in progress.
  std::string* m_listing = nullptr;
  int m_fd = -1;
  int m_fileErrno = 0;
  bool m_outOfMemory = false;
  // An active-mode data connection came from another address and was
  // refused.
  bool m_foreignDataPeer = false;
  bool m_dataPeerReset = false; // the data connection was reset before it was taken
  // A download's bytes gathered for the local file, written in large pieces.
  std::vector<char> m_gather;
  ProgressReport m_progress;
  ExchangeTrace m_trace;
  std::uint64_t m_bodyBytes = 0;

  // Writes the gathered bytes; false (and m_fileErrno) when the file refuses.
  bool WriteGathered();
};

} // namespace qx::inet
