#pragma once

// nginx on a free port of 127.0.0.1 serving a folder: XML and GML compressed
// on the fly with gzip when the client offers it, a "NAME.gz" beside a file
// sent as that file's gzip coding as it is (gzip_static), ETag and
// Last-Modified as nginx gives them, and one log line per request.

#include <string>
#include <vector>

#include <sys/types.h>

#include "TestServers.h"

namespace qx::test {

struct NginxLogLine {
  int status = 0;
  long long bytesSent = 0;     // body bytes as sent
  std::string contentEncoding; // of the answer; "" when none
  std::string acceptEncoding;  // of the request; "" when none
  std::string ifNoneMatch;     // of the request; "" when none
  std::string uri;
};

class NginxFolderServer {
public:
  // `root` is served as it is; `locations` is added to the server block
  // (e.g. "location /limited/ { limit_rate 1m; }").
  explicit NginxFolderServer(const std::string& root, const std::string& locations = "");
  ~NginxFolderServer();
  NginxFolderServer(const NginxFolderServer&) = delete;
  NginxFolderServer& operator=(const NginxFolderServer&) = delete;

  int Port() const noexcept { return m_port; }
  std::string Url(const std::string& path) const;
  std::wstring WUrl(const std::string& path) const { return Widen(Url(path)); }
  // The requests logged so far; waits up to two seconds for at least
  // `atLeast` of them, since nginx writes a line after its answer.
  std::vector<NginxLogLine> Log(std::size_t atLeast = 0) const;
  void Stop();

private:
  TempDir m_dir;
  pid_t m_pid = -1;
  int m_port = 0;
};

} // namespace qx::test
