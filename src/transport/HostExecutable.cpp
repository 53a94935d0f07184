#include "transport/HostExecutable.h"

#include <quorvex/platform/WinTypes.h>
#include <quorvex/utility/Tovek.h>

#include <array>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace qx::transport {

std::wstring HostExecutableName() {
  std::array<char, PATH_MAX + 1> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  // The folders would tell every server where the user keeps the program.
  const char* slash = std::strrchr(path.data(), '/');
  std::wstring text = Tovek::StringToWString(slash ? slash + 1 : path.data());
  if (text.size() > MAX_PATH - 1) text.resize(MAX_PATH - 1);
  return text;
}

} // namespace qx::transport
