// What each flat FTP function checks before it calls the platform.

#include "FtpTestSupport.h"

#include <cstring>
#include <functional>

namespace qx::test {
namespace {

// Marker stored in LastErrorCode before each call; Run expects to find it unchanged afterwards.
constexpr int kPreviousCode = 4242;

struct ArgumentCase {
  const char* what;
  // Pointer, int and char results are all widened to long so that one field can hold the expected
  // value.
  std::function<long()> call; // the result, widened
  long result;
  bool invalidArgument; // code 2 filed; otherwise nothing filed
};

class FtpArguments : public FtpTest {
protected:
  // Clears the list and sets the marker, makes the call, then requires either exactly one code-2
  // report or none at all.
  void Run(const ArgumentCase& c) {
    // Names the case in every failure message raised inside Run.
    SCOPED_TRACE(c.what);
    WebServiceClientFactory::ClearErrors();
    qx::LastErrorCode = kPreviousCode;
    EXPECT_EQ(c.call(), c.result);
    const auto reports = Reports();
    if (c.invalidArgument) {
      ASSERT_EQ(reports.size(), 1u) << ReportTexts();
      EXPECT_EQ(reports[0].code, 2);
      EXPECT_EQ(reports[0].text, L"Invalid argument passed to DLL function.");
    } else {
      EXPECT_TRUE(reports.empty()) << ReportTexts();
    }
    // Neither kind of outcome touches the last system error.
    EXPECT_EQ(qx::LastErrorCode, kPreviousCode);
  }
};

// Turns a returned handle into 1 or 0 so that "no handle" compares as 0.
long Ptr(const void* p) {
  return p ? 1 : 0;
}

TEST_F(FtpArguments, NullHandlesAndEmptyTexts) {
  // A live connection and find are made first, so that each case can fault exactly one argument.
  auto connection = Connect();
  FtpFindPtr find(QXGetFtpFileFind(connection.get()));
  char buffer[16];
  uint32_t size = sizeof buffer;
  CInternetSession* s = session.get();
  const uint16_t port = static_cast<uint16_t>(server.Port());

  const ArgumentCase cases[] = {
      {"connection, null session",
       [&] { return Ptr(QXGetFtpConnection(nullptr, "127.0.0.1", "u", "p", port)); }, 0, true},
      {"connection, null server",
       [&] { return Ptr(QXGetFtpConnection(s, nullptr, "u", "p", port)); }, 0, true},
      {"connection, empty server", [&] { return Ptr(QXGetFtpConnection(s, "", "u", "p", port)); },
       0, true},
      {"find, null connection", [&] { return Ptr(QXGetFtpFileFind(nullptr)); }, 0, true},
      {"find file, null find", [&] { return long{QXFindFtpFile(nullptr, "*")}; }, 0, true},
      {"find next, null find", [&] { return long{QXFindNextFtpFile(nullptr)}; }, 0, true},
      {"is directory, null find", [&] { return long{QXIsFtpDirectory(nullptr)}; }, 0, true},
      {"is dots, null find", [&] { return long{QXIsFtpDots(nullptr)}; }, 0, true},
      {"get file, null connection",
       [&] {
         return long{QXGetFtpFile(nullptr, "readme.txt", local.File("r").c_str(), 0, 0x80, 2)};
       },
       0, true},
      {"put file, null connection",
       [&] { return long{QXPutFtpFile(nullptr, local.File("r").c_str(), "r", 2)}; }, 0, true},
      {"get directory, null connection",
       [&] { return long{QXGetCurrentFtpDirectory(nullptr, buffer, &size)}; }, 0, true},
      {"get directory, null buffer",
       [&] { return long{QXGetCurrentFtpDirectory(connection.get(), nullptr, &size)}; }, 0, true},
      {"get directory, null size",
       [&] { return long{QXGetCurrentFtpDirectory(connection.get(), buffer, nullptr)}; }, 0, true},
      {"set directory, null connection",
       [&] { return long{QXSetCurrentFtpDirectory(nullptr, "sub")}; }, 0, true},
      {"set directory, null directory",
       [&] { return long{QXSetCurrentFtpDirectory(connection.get(), nullptr)}; }, 0, true},
      {"set directory, empty directory",
       [&] { return long{QXSetCurrentFtpDirectory(connection.get(), "")}; }, 0, true},
      {"file name, null find",
       [&] {
         // "stale" in the buffer shows that a null find still empties it (first character 0) and
         // files nothing.
         std::strcpy(buffer, "stale");
         QXGetFtpFileName(nullptr, buffer, sizeof buffer);
         return long{buffer[0]};
       },
       0, false},
      {"file name, size 1",
       [&] {
         // Moves onto readme.txt so that the name exists, then size 1 leaves room for only the
         // terminator, giving an empty string without a report.
         QXFindFtpFile(find.get(), "readme.txt");
         QXFindNextFtpFile(find.get());
         std::strcpy(buffer, "stale");
         QXGetFtpFileName(find.get(), buffer, 1);
         return long{buffer[0]};
       },
       0, false},
      {"find next past the end",
       [&] {
         // readme.txt is the only match, so after the first move a further move returns 0 and
         // files nothing.
         QXFindFtpFile(find.get(), "readme.txt");
         QXFindNextFtpFile(find.get());
         return long{QXFindNextFtpFile(find.get())};
       },
       0, false},
      {"close null connection and find",
       [&] {
         // Closing null handles is silently accepted; there is nothing to check but the absence of
         // reports.
         QXCloseFtpConnection(nullptr);
         QXCloseFtpFileFind(nullptr);
         return 0L;
       },
       0, false},
  };
  // All cases share one connection and one find, so a case that starts a search does so on the
  // same handle as the others.
  for (const auto& c : cases)
    Run(c);
  // The server never saw the refused directory changes.
  for (const auto& command : server.Commands())
    EXPECT_NE(command, "CWD") << command;
}

TEST_F(FtpArguments, FileNameAfterEachStepOfTheWalk) {
  auto connection = Connect();
  FtpFindPtr find(QXGetFtpFileFind(connection.get()));
  char name[64] = "stale";
  QXGetFtpFileName(find.get(), name, sizeof name);
  // The name stays empty until QXFindNextFtpFile moves onto an entry.
  EXPECT_STREQ(name, ""); // no search yet
  ASSERT_TRUE(QXFindFtpFile(find.get(), "readme.txt"));
  QXGetFtpFileName(find.get(), name, sizeof name);
  EXPECT_STREQ(name, ""); // found, but not yet moved to
  // Returns 0 because readme.txt is the last match, yet it still moves onto it, as the next name
  // check shows.
  EXPECT_EQ(QXFindNextFtpFile(find.get()), 0);
  QXGetFtpFileName(find.get(), name, sizeof name);
  EXPECT_STREQ(name, "readme.txt");
  // Size 5 holds four characters and the terminator: "read".
  QXGetFtpFileName(find.get(), name, 5);
  EXPECT_STREQ(name, "read");
}

} // namespace
} // namespace qx::test
