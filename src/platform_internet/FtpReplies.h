#pragma once

// The FTP server's replies as libcurl hands them over, and the texts the FTP
// classes read out of them: the directory of a 257 reply, the entries of a
// LIST listing, and the thread's last refused reply.

#include <quorvex/platform/Ftp.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::inet {

struct FtpReply {
  int code = 0;
  std::string text; // every line of the reply, joined by "\r\n"
};

// Gathers reply lines ("123-..." continues a reply, "123 ..." ends it);
// anything else (the header lines libcurl makes up itself) is skipped.
class FtpReplyReader {
public:
  void Clear();
  void AddLine(std::string_view line);
  // The replies completed since Clear, oldest first.
  const std::vector<FtpReply>& Replies() const noexcept { return m_replies; }
  const FtpReply* Last() const noexcept { return m_replies.empty() ? nullptr : &m_replies.back(); }

private:
  std::vector<FtpReply> m_replies;
  std::string m_pending;
  int m_pendingCode = 0;
};

// The directory named by a 257 reply (`257 "/a ""b""" is current`), with
// doubled quotes undone.
std::optional<std::string> DirectoryOf257(const FtpReply& reply);

// The entries of a LIST listing in the Unix ("drwxr-xr-x 2 u g 0 Jan 1 10:00
// name") or the DOS ("01-02-23 10:00AM <DIR> name") form; other lines are
// skipped.
std::vector<FtpEntry> ParseListing(std::string_view listing);

// Whether `name` matches `pattern` ("*" any run, "?" one character, other
// characters themselves; "*.*" matches every name).
bool MatchesPattern(const std::wstring& pattern, const std::wstring& name);

// The thread's last refused reply, for InternetGetLastResponseInfo.
void SetLastResponse(const FtpReply& reply);

} // namespace qx::inet
