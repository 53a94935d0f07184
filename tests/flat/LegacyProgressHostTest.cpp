// A host binary built against the earlier progress header (a handler that
// returns nothing) runs against the shared library as it is now: whatever
// its handler leaves in the return register, its downloads go through.

#include "FlatTestSupport.h"
#include "servers/ServerProcess.h"

#include <sys/wait.h>

#include <string>

using namespace qx::test;

namespace {

using LegacyProgressHost = FlatTest;

std::string Generated(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

TEST_F(LegacyProgressHost, VoidHandlerNeverCancelsADownload) {
  constexpr std::size_t kSize = 300000;
  Route r;
  r.path = "/layer.bin";
  r.bodySize = kSize;
  server->SetRoutes({r});
  TempDir dir;
  const std::string target = dir.File("layer.bin");
  const std::string output = dir.File("host.out");

  pid_t pid = SpawnProcess({LEGACY_PROGRESS_HOST, server->Url("/layer.bin"), target}, output);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const std::string printed = ReadWholeFile(output);
  ASSERT_TRUE(WIFEXITED(status)) << printed;
  EXPECT_EQ(WEXITSTATUS(status), 0) << printed;
  // The handler was called, up to the last byte, and its value ignored.
  EXPECT_NE(printed.find("last " + std::to_string(kSize)), std::string::npos) << printed;
  EXPECT_EQ(printed.find("reports 0 "), std::string::npos) << printed;
  EXPECT_TRUE(ReadFileBytes(target) == Generated(kSize));
}

} // namespace
