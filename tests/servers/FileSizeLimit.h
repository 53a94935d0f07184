#pragma once

// Files of this process may grow to `bytes` at most for the object's
// lifetime; a write beyond fails with EFBIG instead of raising SIGXFSZ. Root
// is bound by it too, which makes it the way to fail a write in the tests.

#include <csignal>

#include <sys/resource.h>

namespace qx::test {

class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit m_old{};
  void (*m_oldHandler)(int) = SIG_DFL;
};

} // namespace qx::test
