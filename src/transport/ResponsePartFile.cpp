#include "transport/ResponsePartFile.h"

#include "common/ReplacedFileMode.h"
#include "common/UniqueFd.h"
#include "platform/TextCodec.h"

#include <quorvex/platform/Exceptions.h>
#include <quorvex/platform/LastError.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qx::transport {
namespace {

[[noreturn]] void Fail(DWORD code, const std::wstring& path) {
  SetLastError(code);
  throw CFileException(CFileException::OsErrorToCause(static_cast<LONG>(code)),
                       static_cast<LONG>(code), path);
}

[[noreturn]] void FailErrno(int error, const std::wstring& path) {
  Fail(WinErrorFromErrno(error), path);
}

std::string PathBeside(const std::string& target) {
  const auto slash = target.rfind('/');
  if (slash == std::string::npos) return "./." + target + ".part-XXXXXX";
  return target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".part-XXXXXX";
}

} // namespace

bool ResponsePartFile::CanReplace(const wchar_t* target) {
  const std::string path = qx::platform::ToUtf8(target);
  struct stat info {};
  // A symbolic link is written through, by open() in place: the kernel's
  // protections of links in shared folders then apply, which a path resolved
  // here beforehand would escape.
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  // A file its owner made read-only is refused as a write into it would be.
  return S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::geteuid() &&
         ::access(path.c_str(), W_OK) == 0;
}

ResponsePartFile::ResponsePartFile(const wchar_t* target)
    : m_target(qx::platform::ToUtf8(target)), m_path(PathBeside(m_target)) {
  m_fd = qx::UniqueFd(::mkostemp(m_path.data(), O_CLOEXEC));
  if (!m_fd.Valid()) {
    const int error = errno;
    m_path.clear();
    // A folder that takes no new name from this user may still hold a file
    // the user may write: that file is written in place.
    if (error == EACCES || error == EPERM || error == EROFS) {
      m_widePath = target;
      return;
    }
    // The part file's own name is new: a missing name is a missing folder.
    if (error == ENOENT) Fail(ERROR_PATH_NOT_FOUND, target);
    FailErrno(error, target);
  }
  m_widePath = qx::platform::FromUtf8(m_path);
}

ResponsePartFile::~ResponsePartFile() {
  if (!m_path.empty()) ::unlink(m_path.c_str());
}

void ResponsePartFile::Commit(std::optional<mode_t> created) {
  if (m_path.empty()) return;
  m_fd = qx::UniqueFd();
  const int error = created ? qx::files::TakeOverMode(m_path, m_target, *created)
                            : qx::files::TakeOverMode(m_path, m_target);
  if (error != 0) FailErrno(error, m_widePath);
  if (::rename(m_path.c_str(), m_target.c_str()) != 0) FailErrno(errno, m_widePath);
  m_path.clear();
}

} // namespace qx::transport
