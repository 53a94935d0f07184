#include "transport/HostExecutable.h"

#include <quorvex/platform/WinTypes.h>
#include <quorvex/utility/Tovek.h>

#include <array>
#include <climits>
#include <unistd.h>

namespace qx::transport {

std::wstring HostExecutablePath() {
  std::array<char, PATH_MAX + 1> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  std::wstring text = Tovek::StringToWString(path.data());
  if (text.size() > MAX_PATH - 1) text.resize(MAX_PATH - 1);
  return text;
}

} // namespace qx::transport
