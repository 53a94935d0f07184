// CFtpConnection: the login, the current directory, and transfers between
// local files and the server, streamed in both directions.

#include <quorvex/platform/Ftp.h>
#include <quorvex/platform/LastError.h>

#include "FtpCore.h"
#include "InternetErrors.h"
#include "RequestText.h"

#include "common/ReplacedFileMode.h"
#include "common/UniqueFd.h"
#include "platform/TextCodec.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using qx::inet::ThrowInternetError;
using qx::platform::FromUtf8;
using qx::platform::ToUtf8;

namespace {

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

BOOL FailErrno(int err) {
  return Fail(WinErrorFromErrno(err));
}

bool Ascii(DWORD flags) {
  return (flags & (FTP_TRANSFER_TYPE_ASCII | FTP_TRANSFER_TYPE_BINARY)) == FTP_TRANSFER_TYPE_ASCII;
}

// A download lands in a private file beside its target and takes the
// target's name only when complete; until then this removes it.
class PartFile {
public:
  explicit PartFile(const std::string& target)
      : m_path(PathBeside(target)), m_fd(mkostemp(m_path.data(), O_CLOEXEC)) {
    if (!m_fd.Valid()) m_path.clear();
  }
  ~PartFile() {
    if (!m_path.empty()) ::unlink(m_path.c_str());
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  int Fd() const noexcept { return m_fd.Get(); }
  bool Valid() const noexcept { return m_fd.Valid(); }

  // Gives the file the mode of the file it replaces (a new one: the mode a
  // created file gets) and then its final name: 0 or an errno value.
  int Commit(const std::string& target, bool readOnly, bool replace) {
    if (const int error = qx::files::TakeOverMode(m_path, target, readOnly); error != 0)
      return error;
    if (::close(m_fd.Release()) != 0) return errno;
    if (replace) {
      if (::rename(m_path.c_str(), target.c_str()) != 0) return errno;
    } else if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) !=
               0) {
      if (errno != EINVAL && errno != ENOSYS) return errno;
      // A file system without renameat2: link fails just as well on an
      // existing name.
      if (::link(m_path.c_str(), target.c_str()) != 0) return errno;
      ::unlink(m_path.c_str());
    }
    m_path.clear();
    return 0;
  }

private:
  static std::string PathBeside(const std::string& target) {
    const auto slash = target.rfind('/');
    if (slash == std::string::npos) return "./." + target + ".part-XXXXXX";
    return target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".part-XXXXXX";
  }

  std::string m_path;
  qx::UniqueFd m_fd;
};

} // namespace

CFtpConnection* CInternetSession::GetFtpConnection(const wchar_t* server, const wchar_t* userName,
                                                   const wchar_t* password, INTERNET_PORT port,
                                                   BOOL passive) {
  return new CFtpConnection(this, server, userName, password, m_context, port, passive);
}

CFtpConnection::CFtpConnection(CInternetSession* session, const wchar_t* server,
                               const wchar_t* userName, const wchar_t* password, DWORD_PTR context,
                               INTERNET_PORT port, BOOL passive)
    : CInternetConnection(session, server,
                          port == INTERNET_INVALID_PORT_NUMBER ? INTERNET_DEFAULT_FTP_PORT : port,
                          context) {
  if (!session) ThrowInternetError(ERROR_INVALID_HANDLE, context);
  if (!server || !*server) ThrowInternetError(ERROR_INTERNET_INVALID_URL, context);
  // USER and PASS are lines of their own: a line break would add commands.
  if (qx::inet::CredentialsBreakLine(userName, password))
    qx::inet::ThrowLineBreakInCredentials(context);
  qx::inet::FtpTarget target;
  target.host = ToUtf8(server);
  target.port = GetPort();
  target.user = userName ? ToUtf8(userName) : std::string();
  // Made in place: the only copy of the password is one that wipes itself.
  if (password && !target.user.empty()) target.password = qx::inet::FtpSecret(password);
  target.passive = passive != FALSE;
  m_core = std::make_shared<qx::inet::FtpCore>(session->SharedCore(), std::move(target));
}

CFtpConnection::~CFtpConnection() = default;

void CFtpConnection::Close() {
  m_core->Close();
}

BOOL CFtpConnection::SetCurrentDirectory(const wchar_t* directory) {
  if (!directory) return Fail(ERROR_INVALID_PARAMETER);
  if (std::wstring_view(directory).find_first_of(L"\r\n") != std::wstring_view::npos)
    return Fail(ERROR_INVALID_NAME);
  if (!m_core->IsOpen()) return Fail(ERROR_INVALID_HANDLE);
  const DWORD error = m_core->ChangeDirectory(ToUtf8(directory));
  return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

BOOL CFtpConnection::GetCurrentDirectory(std::wstring& directory) const {
  // The server's answer, not a remembered one: a dead connection fails here.
  const DWORD error = m_core->ReadCurrentDirectory();
  if (error != ERROR_SUCCESS) return Fail(error);
  directory = FromUtf8(m_core->CurrentDirectory());
  return TRUE;
}

BOOL CFtpConnection::GetFile(const wchar_t* remoteFile, const wchar_t* localFile, BOOL failIfExists,
                             DWORD attributes, DWORD flags, DWORD_PTR) {
  if (!remoteFile || !*remoteFile || !localFile || !*localFile)
    return Fail(ERROR_INVALID_PARAMETER);
  if (!m_core->IsOpen()) return Fail(ERROR_INVALID_HANDLE);
  const std::string target = ToUtf8(localFile);
  struct stat existing {};
  if (failIfExists && ::lstat(target.c_str(), &existing) == 0) return Fail(ERROR_FILE_EXISTS);
  PartFile part(target);
  // The part file's own name is new: a missing name means a missing directory.
  if (!part.Valid()) return errno == ENOENT ? Fail(ERROR_PATH_NOT_FOUND) : FailErrno(errno);
  const DWORD error =
      m_core->Download(m_core->Absolute(ToUtf8(remoteFile)), part.Fd(), Ascii(flags));
  if (error != ERROR_SUCCESS) return Fail(error);
  const int err = part.Commit(target, (attributes & FILE_ATTRIBUTE_READONLY) != 0, !failIfExists);
  if (err == EEXIST) return Fail(ERROR_FILE_EXISTS);
  return err == 0 ? TRUE : FailErrno(err);
}

BOOL CFtpConnection::PutFile(const wchar_t* localFile, const wchar_t* remoteFile, DWORD flags,
                             DWORD_PTR) {
  if (!localFile || !*localFile || !remoteFile || !*remoteFile)
    return Fail(ERROR_INVALID_PARAMETER);
  if (!m_core->IsOpen()) return Fail(ERROR_INVALID_HANDLE);
  const qx::UniqueFd file(::open(ToUtf8(localFile).c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.Valid()) return FailErrno(errno);
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) return FailErrno(errno);
  if (S_ISDIR(info.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  const DWORD error = m_core->Upload(file.Get(), static_cast<std::uint64_t>(info.st_size),
                                     m_core->Absolute(ToUtf8(remoteFile)), Ascii(flags));
  return error == ERROR_SUCCESS ? TRUE : Fail(error);
}
