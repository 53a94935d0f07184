#include "common/TempFile.h"

#include "common/UniqueFd.h"
#include "common/Utf8.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qx::temp {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// No trailing slash; empty for the root.
std::string Directory() {
  std::string directory;
  if (const char* tmpdir = std::getenv("TMPDIR")) directory = tmpdir;
  if (directory.empty() || directory.front() != '/' || !qx::utf8::IsValid(directory) ||
      !IsDirectory(directory))
    directory = "/tmp";
  while (directory.size() > 1 && directory.back() == '/')
    directory.pop_back();
  if (directory == "/") directory.clear();
  return directory;
}

} // namespace

std::wstring CreateUnique(const std::string& prefix, const std::string& suffix, std::size_t limit) {
  qx::UniqueFd file;
  return CreateUnique(prefix, suffix, limit, file);
}

std::wstring CreateUnique(const std::string& prefix, const std::string& suffix, std::size_t limit,
                          qx::UniqueFd& file) {
  file = qx::UniqueFd();
  if (prefix.find('/') != std::string::npos || suffix.find('/') != std::string::npos) return {};
  const std::string pattern = Directory() + "/" + prefix + "XXXXXX" + suffix;
  // The six random characters are ASCII: the pattern's length is the path's.
  if (qx::utf8::Decode(pattern).size() >= limit) return {};
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemps creates the file with O_EXCL and mode 0600, its final name at
  // once: no rename afterwards, and no moment without the suffix.
  qx::UniqueFd made(::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC));
  if (!made.Valid()) return {};
  std::wstring path = qx::utf8::Decode(name.data());
  file = std::move(made);
  return path;
}

} // namespace qx::temp
