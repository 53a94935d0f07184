#include "transport/ResponsePartFile.h"

#include "common/UniqueFd.h"
#include "platform/TextCodec.h"

#include <quorvex/platform/Exceptions.h>
#include <quorvex/platform/LastError.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>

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

// The file a path names, through symbolic links, so that a link stays a link
// and its file is replaced; the path itself when it names nothing yet.
std::string ResolvedPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

std::string PathBeside(const std::string& target) {
  const auto slash = target.rfind('/');
  if (slash == std::string::npos) return "./." + target + ".part-XXXXXX";
  return target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".part-XXXXXX";
}

// The mode a newly created file gets. The process's umask is read where
// reading does not change it for other threads.
mode_t NewFileMode() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0)
      return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 0644;
}

} // namespace

bool ResponsePartFile::CanReplace(const wchar_t* target) {
  const std::string path = ResolvedPath(qx::platform::ToUtf8(target));
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT;
  // A file its owner made read-only is refused as a write into it would be.
  return S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::geteuid() &&
         ::access(path.c_str(), W_OK) == 0;
}

ResponsePartFile::ResponsePartFile(const wchar_t* target)
    : m_target(ResolvedPath(qx::platform::ToUtf8(target))), m_path(PathBeside(m_target)) {
  const qx::UniqueFd fd(::mkostemp(m_path.data(), O_CLOEXEC));
  if (!fd.Valid()) {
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

void ResponsePartFile::Commit() {
  if (m_path.empty()) return;
  struct stat existing {};
  if (::stat(m_target.c_str(), &existing) == 0) {
    // Group first: a change of group may clear the set-group-ID bit.
    if (::chown(m_path.c_str(), static_cast<uid_t>(-1), existing.st_gid) != 0 && errno != EPERM)
      FailErrno(errno, m_widePath);
    if (::chmod(m_path.c_str(), existing.st_mode & 07777) != 0) FailErrno(errno, m_widePath);
  } else if (::chmod(m_path.c_str(), NewFileMode()) != 0) {
    FailErrno(errno, m_widePath);
  }
  if (::rename(m_path.c_str(), m_target.c_str()) != 0) FailErrno(errno, m_widePath);
  m_path.clear();
}

} // namespace qx::transport
