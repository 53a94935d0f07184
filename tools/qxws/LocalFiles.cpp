/*
 * Checks local files with POSIX calls before anything is sent. CheckWritable and CheckReadable
 * throw a LocalFileError that Refuse builds from the verb, the path and the strerror reason;
 * FileSize gives a size or nullopt.
 */
#include "LocalFiles.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qxws {
namespace {

[[noreturn]] void Refuse(const char* verb, const std::string& path, int error) {
  throw LocalFileError(std::string("cannot ") + verb + " " + path + ": " + std::strerror(error));
}

} // namespace

void CheckWritable(const std::string& path) {
  if (path.empty()) Refuse("write", "''", ENOENT);
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    close(fd);
    return;
  }
  // Only a missing file goes on to the creation test; any other open error is the answer.
  if (errno != ENOENT) Refuse("write", path, errno);
  // O_EXCL means the unlink below only ever removes a file that this call created.
  fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) Refuse("write", path, errno);
  close(fd);
  unlink(path.c_str());
}

void CheckReadable(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) Refuse("read", path, errno);
  struct stat info {};
  // A directory can be opened read-only, so its type is checked after opening and refused as
  // EISDIR.
  const bool directory = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  close(fd);
  if (directory) Refuse("read", path, EISDIR);
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

} // namespace qxws
