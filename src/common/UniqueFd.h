#pragma once

// Owns a POSIX file descriptor and closes it at the end of its scope.

#include <unistd.h>

#include <utility>

namespace qx {

class UniqueFd {
public:
  explicit UniqueFd(int fd = -1) noexcept : m_fd(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      if (m_fd >= 0) ::close(m_fd);
      m_fd = other.Release();
    }
    return *this;
  }
  ~UniqueFd() {
    if (m_fd >= 0) ::close(m_fd);
  }

  int Get() const noexcept { return m_fd; }
  bool Valid() const noexcept { return m_fd >= 0; }
  // Hands the descriptor over; this object no longer closes it.
  int Release() noexcept { return std::exchange(m_fd, -1); }

private:
  int m_fd;
};

} // namespace qx
