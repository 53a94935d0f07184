// Files to and from the server through the flat interface.

#include "FileSizeLimit.h"
#include "FtpTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace qx::test {
namespace {

namespace fs = std::filesystem;

// 50 shifted left by 20 is 52,428,800 bytes, far above the 16 MiB growth bound checked below.
constexpr std::uint64_t kBigSize = 50u << 20;

// Pseudo-random bytes, written a megabyte at a time.
void WriteRandomFile(const std::string& path, std::uint64_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // A fixed seed makes the content the same on every run, so a failing comparison can be
  // reproduced.
  std::mt19937_64 random(20261213);
  // 2^17 words of 8 bytes fill one 1,048,576-byte block, which is refilled with fresh words on
  // each pass.
  std::vector<std::uint64_t> block(1u << 17);
  for (std::uint64_t written = 0; written < size;) {
    for (auto& word : block)
      word = random();
    // The last pass writes only what is left; for 300001 bytes, the single pass writes 300001 of
    // the block's 1,048,576.
    const auto n = std::min<std::uint64_t>(size - written, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    written += n;
  }
}

bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  // Files of different sizes, or files that cannot be opened, count as different without a byte
  // being read.
  if (!fa || !fb || fs::file_size(a) != fs::file_size(b)) return false;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  while (fa && fb) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    // The last read of each file stops short and sets failbit, which ends the loop. gcount still
    // holds how much was read, so the tail is compared too.
    if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin()))
      return false;
  }
  return true;
}

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is the process's peak resident size, in kibibytes on Linux. It never falls, so a
  // later value minus an earlier one is how much the peak grew.
  return usage.ru_maxrss;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // Sorted, so the listing compares equal to a vector literal whatever order the directory yields.
  std::sort(names.begin(), names.end());
  return names;
}

using FtpTransfer = FtpTest;

TEST_F(FtpTransfer, FiftyMegabytesUpAndDownByteForByte) {
  const std::string original = local.File("big.bin");
  const std::string back = local.File("back.bin");
  WriteRandomFile(original, kBigSize);
  auto connection = Connect();
  // Taken after the random file was written and the login made, so the peak already includes
  // WriteRandomFile's block buffer and the connection.
  const long peakBefore = PeakResidentKiB();
  // Stored by a relative path, then fetched back by the absolute /upload/big.bin.
  ASSERT_TRUE(
      QXPutFtpFile(connection.get(), original.c_str(), "upload/big.bin", FTP_TRANSFER_TYPE_BINARY))
      << ReportTexts();
  EXPECT_TRUE(SameBytes(original, server.Path("upload/big.bin")));
  ASSERT_TRUE(QXGetFtpFile(connection.get(), "/upload/big.bin", back.c_str(), 1,
                           FILE_ATTRIBUTE_NORMAL, FTP_TRANSFER_TYPE_BINARY))
      << ReportTexts();
  // Streamed both ways: the process never held the file.
  EXPECT_LT(PeakResidentKiB() - peakBefore, 16 * 1024);
  EXPECT_TRUE(SameBytes(original, back));
  // A transfer that succeeds files no report.
  EXPECT_TRUE(Reports().empty()) << ReportTexts();
}

TEST_F(FtpTransfer, DownloadEndingInsideAWritePieceArrivesWhole) {
  // Not a multiple of the pieces the local file is written in.
  const std::string original = local.File("odd.bin");
  const std::string back = local.File("odd-back.bin");
  // 300001 is odd, so it cannot be a whole number of pieces of any even size.
  WriteRandomFile(original, 300001);
  fs::copy_file(original, server.Path("odd.bin"));
  auto connection = Connect();
  ASSERT_TRUE(QXGetFtpFile(connection.get(), "odd.bin", back.c_str(), 0, FILE_ATTRIBUTE_NORMAL,
                           FTP_TRANSFER_TYPE_BINARY))
      << ReportTexts();
  EXPECT_TRUE(SameBytes(original, back));
}

TEST_F(FtpTransfer, DownloadBeyondTheFileSizeLimitLeavesTheLocalSideAsItWas) {
  WriteRandomFile(server.Path("large.bin"), 1000000);
  const std::string target = local.File("kept.bin");
  WriteWholeFile(target, "previous contents");
  auto connection = Connect();
  bool ok = true;
  {
    // 1,000,000 bytes meet a 200,000-byte limit. The braces end the limit object's lifetime before
    // the retry below, which must write the whole file.
    FileSizeLimit limit(200000);
    ok = QXGetFtpFile(connection.get(), "large.bin", target.c_str(), 0, FILE_ATTRIBUTE_NORMAL,
                      FTP_TRANSFER_TYPE_BINARY);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(qx::LastErrorCode, ERROR_DISK_FULL);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u) << ReportTexts();
  EXPECT_EQ(reports[0].text, L"There is not enough space on the disk.\r\n");
  // The old contents stay, and no partial or extra file is left beside them.
  EXPECT_EQ(ReadWholeFile(target), "previous contents");
  EXPECT_EQ(FilesIn(local.Path()), std::vector<std::string>{"kept.bin"});

  // The connection still serves a whole download.
  WebServiceClientFactory::ClearErrors();
  ASSERT_TRUE(QXGetFtpFile(connection.get(), "large.bin", target.c_str(), 0, FILE_ATTRIBUTE_NORMAL,
                           FTP_TRANSFER_TYPE_BINARY))
      << ReportTexts();
  EXPECT_TRUE(SameBytes(server.Path("large.bin"), target));
}

// A download that replaces a file gives the new one that file's mode, as
// an HTTP download does; a new file gets the mode a created file gets, and
// the read-only attribute takes the write permissions away.
TEST_F(FtpTransfer, ReplacedFileKeepsItsMode) {
  struct Case {
    const char* name;
    std::optional<fs::perms> before; // nullopt: no file yet
    DWORD attributes;
    fs::perms after;
  };
  // umask can only be read by setting it, so it is set and restored at once. With a mask of 022,
  // created is 0644, and the new read-only case expects 0444.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const auto created = static_cast<fs::perms>(0666 & ~mask);
  const Case cases[] = {
      {"private", fs::perms::owner_read | fs::perms::owner_write, FILE_ATTRIBUTE_NORMAL,
       fs::perms::owner_read | fs::perms::owner_write},
      {"shared", static_cast<fs::perms>(0664), FILE_ATTRIBUTE_NORMAL, static_cast<fs::perms>(0664)},
      {"private, read-only asked", fs::perms::owner_read | fs::perms::owner_write,
       FILE_ATTRIBUTE_READONLY, fs::perms::owner_read},
      {"new", std::nullopt, FILE_ATTRIBUTE_NORMAL, created},
      {"new, read-only asked", std::nullopt, FILE_ATTRIBUTE_READONLY,
       created & ~(fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)},
  };
  auto connection = Connect();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = local.File("mode" + std::to_string(++n) + ".txt");
    if (c.before) {
      WriteWholeFile(target, "old");
      // The existing file's mode is set before the download, so the expected mode shows whether
      // the replacement took it over.
      fs::permissions(target, *c.before);
    }
    ASSERT_TRUE(QXGetFtpFile(connection.get(), "readme.txt", target.c_str(), 0, c.attributes,
                             FTP_TRANSFER_TYPE_BINARY))
        << ReportTexts();
    EXPECT_EQ(ReadWholeFile(target), "Quorvex FTP test\n");
    EXPECT_EQ(fs::status(target).permissions(), c.after);
  }
}

TEST_F(FtpTransfer, FailIfExistsKeepsTheLocalFile) {
  const std::string target = local.File("readme.txt");
  WriteWholeFile(target, "keep me");
  auto connection = Connect();
  // Clearing the log after the login leaves only the refused call's commands for the RETR check
  // below.
  server.ClearLog();

  // With 1 as the fourth argument, an existing local file refuses the download; the later call
  // with 0 replaces it.
  EXPECT_FALSE(QXGetFtpFile(connection.get(), "readme.txt", target.c_str(), 1,
                            FILE_ATTRIBUTE_NORMAL, FTP_TRANSFER_TYPE_BINARY));
  EXPECT_EQ(qx::LastErrorCode, 80);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, 1);
  EXPECT_EQ(reports[0].text, L"The file exists.\r\n");
  EXPECT_EQ(ReadWholeFile(target), "keep me");
  // Refused before any transfer.
  for (const auto& command : server.Commands())
    EXPECT_NE(command.rfind("RETR", 0), 0u) << command;

  EXPECT_TRUE(QXGetFtpFile(connection.get(), "readme.txt", target.c_str(), 0, FILE_ATTRIBUTE_NORMAL,
                           FTP_TRANSFER_TYPE_BINARY))
      << ReportTexts();
  EXPECT_EQ(ReadWholeFile(target), "Quorvex FTP test\n");
}

TEST_F(FtpTransfer, RefusedDownloadLeavesTheLocalSideAsItWas) {
  const std::string target = local.File("kept.txt");
  WriteWholeFile(target, "previous contents");
  auto connection = Connect();
  EXPECT_FALSE(QXGetFtpFile(connection.get(), "missing.txt", target.c_str(), 0,
                            FILE_ATTRIBUTE_NORMAL, FTP_TRANSFER_TYPE_BINARY));
  // One report, the server's reply in it.
  EXPECT_EQ(qx::LastErrorCode, 12003);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u) << ReportTexts();
  EXPECT_EQ(reports[0].code, 1);
  // The report quotes the server's 550 reply and ends with CR LF. The error message does not name
  // the platform call the reply came from.
  EXPECT_EQ(reports[0].text.rfind(L"The server refused the request: 550 ", 0), 0u) << ReportTexts();
  EXPECT_TRUE(reports[0].text.ends_with(L"\r\n"));
  EXPECT_EQ(std::string(QXGetErrorMessage()).find("InternetGetLastResponseInfo"),
            std::string::npos);
  EXPECT_EQ(ReadWholeFile(target), "previous contents");
  // Only the original file remains, so the refused download left no partial file behind.
  EXPECT_EQ(FilesIn(local.Path()), std::vector<std::string>{"kept.txt"});
}

TEST_F(FtpTransfer, LocalFailuresCarryTheSystemText) {
  auto connection = Connect();
  EXPECT_FALSE(QXPutFtpFile(connection.get(), local.File("absent.bin").c_str(), "upload/x.bin",
                            FTP_TRANSFER_TYPE_BINARY));
  // A missing local source gives 2, and a missing local directory for the target gives 3; each is
  // filed as a single report.
  EXPECT_EQ(qx::LastErrorCode, 2);
  auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].text, L"The system cannot find the file specified.\r\n");

  // Cleared so that the count below covers only the download.
  WebServiceClientFactory::ClearErrors();
  EXPECT_FALSE(QXGetFtpFile(connection.get(), "readme.txt",
                            local.File("no-such-dir/readme.txt").c_str(), 0, FILE_ATTRIBUTE_NORMAL,
                            FTP_TRANSFER_TYPE_BINARY));
  EXPECT_EQ(qx::LastErrorCode, 3);
  EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(FtpTransfer, OneLoginServesListingGetPutAndDirectories) {
  const std::string upload = local.File("up.txt");
  WriteWholeFile(upload, "uploaded\n");
  // Cleared before the login, so the commands checked below are those of this one session.
  server.ClearLog();
  auto connection = Connect();
  FtpFindPtr find(QXGetFtpFileFind(connection.get()));
  ASSERT_TRUE(QXFindFtpFile(find.get(), "*"));
  // Drains the listing. The same find is used again below, relative to the new current directory.
  while (QXFindNextFtpFile(find.get())) {
  }
  ASSERT_TRUE(QXGetFtpFile(connection.get(), "readme.txt", local.File("r.txt").c_str(), 1,
                           FILE_ATTRIBUTE_NORMAL, FTP_TRANSFER_TYPE_BINARY));
  ASSERT_TRUE(QXSetCurrentFtpDirectory(connection.get(), "upload"));
  ASSERT_TRUE(QXPutFtpFile(connection.get(), upload.c_str(), "up.txt", FTP_TRANSFER_TYPE_BINARY));
  // The refused change to a missing directory leaves the session usable, as the find after it
  // shows.
  EXPECT_FALSE(QXSetCurrentFtpDirectory(connection.get(), "missing"));
  ASSERT_TRUE(QXFindFtpFile(find.get(), "up.txt"));
  EXPECT_EQ(ReadWholeFile(server.Path("upload/up.txt")), "uploaded\n");

  // One connection and one login across every step show that the same control connection served
  // them all.
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(server.Logins(), 1);
  // Active mode: the server connects back; it is never asked for a passive port.
  const auto commands = server.Commands();
  // The flat call takes no passive flag, and its data connections go the active way: EPRT or PORT
  // must appear, and PASV or EPSV never.
  EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [](const std::string& c) {
    return c.rfind("EPRT", 0) == 0 || c.rfind("PORT", 0) == 0;
  }));
  for (const auto& c : commands)
    EXPECT_TRUE(c.rfind("PASV", 0) != 0 && c.rfind("EPSV", 0) != 0) << c;
}

} // namespace
} // namespace qx::test
