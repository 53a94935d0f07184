// Names that are not UTF-8 (a server of old map data in Latin-1 or a
// Windows code page, a local disk the same) travel through the flat
// interface byte for byte: what a listing or the current directory hands out
// names the same file when it is handed back.

#include "FtpTestSupport.h"

#include <filesystem>
#include <set>

namespace qx::test {
namespace {

using FtpNameBytes = FtpTest;

// The names QXFindFtpFile and QXFindNextFtpFile hand out for `pattern`.
std::set<std::string> Listed(CFtpConnection* connection, const char* pattern) {
  std::set<std::string> names;
  FtpFindPtr find(QXGetFtpFileFind(connection));
  if (!QXFindFtpFile(find.get(), pattern)) return names;
  for (int more = 1; more;) {
    more = QXFindNextFtpFile(find.get());
    char name[256];
    QXGetFtpFileName(find.get(), name, sizeof name);
    names.insert(name);
  }
  return names;
}

std::set<std::string> FilesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

TEST_F(FtpNameBytes, Latin1FileIsListedFetchedAndStoredUnderItsName) {
  const std::string name = "caf\xE9 \xE0 la carte.gml"; // Latin-1, not UTF-8
  WriteWholeFile(server.Path("sub/" + name), "<map/>\n");
  auto connection = Connect();
  ASSERT_TRUE(QXSetCurrentFtpDirectory(connection.get(), "sub"));

  const auto listed = Listed(connection.get(), "caf*");
  ASSERT_EQ(listed, std::set<std::string>{name}) << ReportTexts();

  // Fetched by the listed name, to a local path that is not UTF-8 either.
  const std::string copy = local.File("copie \xE9t\xE9.gml");
  ASSERT_TRUE(QXGetFtpFile(connection.get(), listed.begin()->c_str(), copy.c_str(), 1,
                           FILE_ATTRIBUTE_NORMAL, FTP_TRANSFER_TYPE_BINARY))
      << ReportTexts();
  EXPECT_EQ(ReadWholeFile(copy), "<map/>\n");

  // Stored back under it, by a relative and by an absolute path.
  ASSERT_TRUE(QXPutFtpFile(connection.get(), copy.c_str(), ("deeper/" + name).c_str(),
                           FTP_TRANSFER_TYPE_BINARY))
      << ReportTexts();
  ASSERT_TRUE(QXPutFtpFile(connection.get(), copy.c_str(), ("/upload/" + name).c_str(),
                           FTP_TRANSFER_TYPE_BINARY))
      << ReportTexts();
  EXPECT_EQ(FilesIn(server.Path("sub")), (std::set<std::string>{"deeper", "inner.txt", name}));
  EXPECT_EQ(FilesIn(server.Path("sub/deeper")), std::set<std::string>{name});
  EXPECT_EQ(FilesIn(server.Path("upload")), std::set<std::string>{name});
  EXPECT_EQ(ReadWholeFile(server.Path("upload/" + name)), "<map/>\n");
}

TEST_F(FtpNameBytes, DirectoryNamesComeBackAsTheServerSentThem) {
  // Latin-1, a Windows-1252 euro sign and a lone continuation byte; then
  // UTF-8, which stays as it is.
  const std::string odd = "Stra\xDF"
                          "e \x80 \xA9";
  const std::string utf8 = "Stra\xC3\x9F"
                           "e";
  std::filesystem::create_directories(server.Path(odd + "/" + utf8));
  auto connection = Connect();

  EXPECT_EQ(Listed(connection.get(), "Stra*"), std::set<std::string>{odd}) << ReportTexts();
  ASSERT_TRUE(QXSetCurrentFtpDirectory(connection.get(), odd.c_str())) << ReportTexts();
  char buffer[128] = "";
  uint32_t size = sizeof buffer;
  ASSERT_TRUE(QXGetCurrentFtpDirectory(connection.get(), buffer, &size));
  EXPECT_EQ(std::string(buffer), "/" + odd);

  // The name PWD gave goes back as it came, absolute, as does a UTF-8 one
  // inside it.
  ASSERT_TRUE(QXSetCurrentFtpDirectory(connection.get(), "/"));
  ASSERT_TRUE(QXSetCurrentFtpDirectory(connection.get(), buffer)) << ReportTexts();
  ASSERT_TRUE(QXSetCurrentFtpDirectory(connection.get(), utf8.c_str())) << ReportTexts();
  ASSERT_TRUE(QXGetCurrentFtpDirectory(connection.get(), buffer, &size));
  EXPECT_EQ(std::string(buffer), "/" + odd + "/" + utf8);
}

} // namespace
} // namespace qx::test
