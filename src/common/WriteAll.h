#pragma once

// Writing a whole buffer to a file descriptor, through short writes and
// interruptions.

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace qx {

// False when a write fails or writes nothing; errno tells why.
inline bool WriteAll(int fd, const char* data, std::size_t count) noexcept {
  while (count > 0) {
    const ssize_t n = ::write(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

} // namespace qx
