/*
 * Checks the emulated registry, which serves keys and values from a .reg text file bound to a
 * predefined root through QXBindRegistryFile. Before each test the fixture writes AppFile into a
 * TempDir and binds it to HKEY_CURRENT_USER, and afterwards it unbinds it. Open and Query wrap
 * RegOpenKeyExW and RegQueryValueExW. The tests cover value types, case-insensitive names,
 * deletions, repeated and malformed entries, key paths, buffer sizes and handle checks. They also
 * cover rereading the file on each query and files in UTF-8 and UTF-16.
 */
#include <quorvex/platform/Registry.h>

#include "TempDir.h"

#include <memory>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

namespace {

struct KeyCloser {
  // Every key the tests open must close with status 0; the check runs when the KeyPtr is
  // destroyed.
  void operator()(HKEY key) const { EXPECT_EQ(RegCloseKey(key), static_cast<LSTATUS>(0)); }
};
using KeyPtr = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// The edge cases looked up below: escaped quotes and backslashes, the default value @, a hex value
// continued over a trailing backslash, a value set and then deleted with =-, a value set twice, a
// dword with too many digits, a section under another root, a subkey, and a whole key added and
// then deleted with [-...].
const std::string AppFile = "Windows Registry Editor Version 5.00\r\n"
                            "\r\n"
                            "; settings of the application\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Vendor\\App]\r\n"
                            "\"Ten\"=dword:0000000a\r\n"
                            "\"Max\"=dword:FFFFFFFF\r\n"
                            "\"Text\"=\"say \\\"hi\\\" in C:\\\\temp\"\r\n"
                            "@=\"the default\"\r\n"
                            "\"MixedCase\"=dword:00000001\r\n"
                            "\"Bytes\"=hex:01,02,\\\r\n"
                            "  03,04,05\r\n"
                            "\"Gone\"=dword:00000001\r\n"
                            "\"Gone\"=-\r\n"
                            "\"Twice\"=dword:00000001\r\n"
                            "\"Twice\"=dword:00000002\r\n"
                            "\"Broken\"=dword:123456789\r\n"
                            "\"AfterBroken\"=dword:00000007\r\n"
                            "\r\n"
                            "[HKEY_LOCAL_MACHINE\\Software\\Vendor\\App]\r\n"
                            "\"OtherRoot\"=dword:00000001\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Vendor\\App\\Sub]\r\n"
                            "\"Deep\"=dword:00000003\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Vendor\\Removed]\r\n"
                            "\"X\"=dword:00000001\r\n"
                            "[-HKEY_CURRENT_USER\\Software\\Vendor\\Removed]\r\n";

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override { Bind(AppFile); }
  // A null path unbinds the root, so no binding carries over into the next test.
  void TearDown() override { QXBindRegistryFile(HKEY_CURRENT_USER, nullptr); }

  void Bind(const std::string& contents) {
    TempDir::Write(m_file, contents);
    // Rewrites the same file, so a test can call Bind again to change the contents in mid-test.
    ASSERT_TRUE(QXBindRegistryFile(HKEY_CURRENT_USER, m_file.wstring().c_str()));
  }

  static KeyPtr Open(HKEY root, const wchar_t* path) {
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExW(root, path, 0, KEY_READ, &key);
    EXPECT_EQ(status, static_cast<LSTATUS>(ERROR_SUCCESS)) << "opening a key";
    // On failure the KeyPtr stays empty, so KeyCloser never receives a handle that was not opened.
    return KeyPtr(status == ERROR_SUCCESS ? key : nullptr);
  }

  TempDir m_dir;
  std::filesystem::path m_file = m_dir / "settings.reg";
};

// The value's status, type and bytes.
struct Queried {
  LSTATUS status;
  DWORD type;
  std::string bytes;
};

Queried Query(HKEY key, const wchar_t* name) {
  // 0xFFFF marks "no type reported", and the bytes stay empty unless the query succeeds.
  Queried q{0, 0xFFFF, {}};
  BYTE data[256];
  DWORD size = sizeof data;
  q.status = RegQueryValueExW(key, name, nullptr, &q.type, data, &size);
  // After success, size holds the number of bytes the query wrote.
  if (q.status == ERROR_SUCCESS) q.bytes.assign(reinterpret_cast<char*>(data), size);
  return q;
}

std::string Dword(DWORD v) {
  // The DWORD's four bytes in native order, the form expected from a REG_DWORD query.
  return std::string(reinterpret_cast<const char*>(&v), 4);
}

std::string Utf16z(const std::u16string& s) {
  // Includes the terminator: 2 bytes per UTF-16 unit times size + 1.
  return std::string(reinterpret_cast<const char*>(s.c_str()), 2 * (s.size() + 1));
}

} // namespace

TEST_F(RegistryTest, ValuesOfAKey) {
  // The path is in mixed case; key names are matched without regard to case.
  const KeyPtr key = Open(HKEY_CURRENT_USER, L"software\\VENDOR\\app");
  ASSERT_TRUE(key);
  // In AppFile, "Broken" has nine hex digits and is dropped while the next line still parses.
  // "Gone" was deleted, "Twice" keeps its last value, and a null or empty name reads @. OtherRoot
  // belongs to HKEY_LOCAL_MACHINE and Deep to the Sub key, so neither appears in this key.
  const struct {
    const wchar_t* name;
    LSTATUS status;
    DWORD type;
    std::string bytes;
  } cases[] = {
      {L"Ten", ERROR_SUCCESS, REG_DWORD, Dword(10)},
      {L"Max", ERROR_SUCCESS, REG_DWORD, Dword(0xFFFFFFFF)},
      {L"mixedcase", ERROR_SUCCESS, REG_DWORD, Dword(1)},
      {L"Text", ERROR_SUCCESS, REG_SZ, Utf16z(u"say \"hi\" in C:\\temp")},
      {nullptr, ERROR_SUCCESS, REG_SZ, Utf16z(u"the default")},
      {L"", ERROR_SUCCESS, REG_SZ, Utf16z(u"the default")},
      {L"Bytes", ERROR_SUCCESS, 3, std::string("\1\2\3\4\5")},
      {L"Twice", ERROR_SUCCESS, REG_DWORD, Dword(2)},
      {L"AfterBroken", ERROR_SUCCESS, REG_DWORD, Dword(7)},
      {L"Gone", ERROR_FILE_NOT_FOUND, 0xFFFF, {}},
      {L"Broken", ERROR_FILE_NOT_FOUND, 0xFFFF, {}},
      {L"OtherRoot", ERROR_FILE_NOT_FOUND, 0xFFFF, {}},
      {L"Deep", ERROR_FILE_NOT_FOUND, 0xFFFF, {}},
      {L"Missing", ERROR_FILE_NOT_FOUND, 0xFFFF, {}},
  };
  for (const auto& c : cases) {
    const std::wstring label = c.name ? c.name : L"(null)";
    const Queried q = Query(key.get(), c.name);
    EXPECT_EQ(q.status, c.status) << std::string(label.begin(), label.end());
    EXPECT_EQ(q.type, c.type) << std::string(label.begin(), label.end());
    EXPECT_EQ(q.bytes, c.bytes) << std::string(label.begin(), label.end());
  }
}

// The cases show the path rules. A trailing backslash is accepted, an ancestor of a section
// exists, and an empty or null path opens the root. A prefix such as "Ap" does not match. A
// leading or doubled backslash is ERROR_BAD_PATHNAME, and a root without a bound file has nothing.
TEST_F(RegistryTest, KeysThatExistAndKeysThatDoNot) {
  const struct {
    HKEY root;
    const wchar_t* path;
    LSTATUS status;
  } cases[] = {
      {HKEY_CURRENT_USER, L"Software\\Vendor\\App", ERROR_SUCCESS},
      {HKEY_CURRENT_USER, L"Software\\Vendor\\App\\", ERROR_SUCCESS},
      {HKEY_CURRENT_USER, L"Software", ERROR_SUCCESS}, // an ancestor of a section
      {HKEY_CURRENT_USER, L"", ERROR_SUCCESS},
      {HKEY_CURRENT_USER, nullptr, ERROR_SUCCESS},
      {HKEY_CURRENT_USER, L"Software\\Vendor\\Ap", ERROR_FILE_NOT_FOUND},
      {HKEY_CURRENT_USER, L"Software\\Vendor\\Removed", ERROR_FILE_NOT_FOUND},
      {HKEY_CURRENT_USER, L"Software\\Other", ERROR_FILE_NOT_FOUND},
      {HKEY_CURRENT_USER, L"\\Software", ERROR_BAD_PATHNAME},
      {HKEY_CURRENT_USER, L"Software\\\\Vendor", ERROR_BAD_PATHNAME},
      {HKEY_LOCAL_MACHINE, L"Software\\Vendor\\App", ERROR_FILE_NOT_FOUND}, // not bound
  };
  for (const auto& c : cases) {
    // Preset to a non-null value, so a failed open must visibly set it to null.
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExW(c.root, c.path, 0, KEY_READ, &key), c.status)
        << (c.path ? std::wstring(c.path).size() : 0);
    if (c.status == ERROR_SUCCESS)
      EXPECT_EQ(RegCloseKey(key), static_cast<LSTATUS>(ERROR_SUCCESS));
    else
      EXPECT_EQ(key, nullptr);
  }
}

TEST_F(RegistryTest, SubkeyOfAnOpenedKey) {
  const KeyPtr vendor = Open(HKEY_CURRENT_USER, L"Software\\Vendor");
  ASSERT_TRUE(vendor);
  // Opening relative to an opened key joins the paths, again without regard to case.
  const KeyPtr sub = Open(vendor.get(), L"App\\SUB");
  ASSERT_TRUE(sub);
  EXPECT_EQ(Query(sub.get(), L"deep").bytes, Dword(3));
}

TEST_F(RegistryTest, SmallBufferAsksForMore) {
  const KeyPtr key = Open(HKEY_CURRENT_USER, L"Software\\Vendor\\App");
  ASSERT_TRUE(key);
  const std::string expected = Utf16z(u"say \"hi\" in C:\\temp");
  BYTE data[8];
  DWORD size = sizeof data;
  DWORD type = 0;
  // The string is 19 characters plus terminator, 40 bytes, so 8 bytes are too few. The call
  // reports the full size and the type anyway.
  EXPECT_EQ(RegQueryValueExW(key.get(), L"Text", nullptr, &type, data, &size),
            static_cast<LSTATUS>(ERROR_MORE_DATA));
  EXPECT_EQ(size, expected.size());
  EXPECT_EQ(type, REG_SZ);

  // A null buffer asks for the size only.
  size = 0;
  // A null data pointer only asks for the size, and this succeeds.
  EXPECT_EQ(RegQueryValueExW(key.get(), L"Text", nullptr, nullptr, nullptr, &size),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(size, expected.size());

  DWORD four = 0x55555555;
  size = 2;
  EXPECT_EQ(
      RegQueryValueExW(key.get(), L"Ten", nullptr, nullptr, reinterpret_cast<BYTE*>(&four), &size),
      static_cast<LSTATUS>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 4u);
  // With 2 of the 4 bytes, the call must leave the buffer untouched and report 4.
  EXPECT_EQ(four, 0x55555555u) << "nothing written on ERROR_MORE_DATA";
}

TEST_F(RegistryTest, BadHandlesAreRefused) {
  int notAKey = 0;
  // The address of an int, which was never returned as a key handle.
  const HKEY bogus = reinterpret_cast<HKEY>(&notAKey);
  DWORD value = 0;
  DWORD size = 4;
  EXPECT_EQ(
      RegQueryValueExW(bogus, L"Ten", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
      static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(bogus, L"Software", 0, KEY_READ, &key),
            static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(RegCloseKey(bogus), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(RegCloseKey(nullptr), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));

  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(RegCloseKey(key), static_cast<LSTATUS>(ERROR_SUCCESS));
  // Closing invalidates the handle, so a second close and any later query are refused.
  EXPECT_EQ(RegCloseKey(key), static_cast<LSTATUS>(ERROR_INVALID_HANDLE)) << "closed twice";
  EXPECT_EQ(RegQueryValueExW(key, L"Ten", nullptr, nullptr, nullptr, &size),
            static_cast<LSTATUS>(ERROR_INVALID_HANDLE))
      << "used after closing";
}

TEST_F(RegistryTest, FileIsReadAtEveryQuery) {
  const KeyPtr key = Open(HKEY_CURRENT_USER, L"Software\\Vendor\\App");
  ASSERT_TRUE(key);
  EXPECT_EQ(Query(key.get(), L"Ten").bytes, Dword(10));
  // Rebinding rewrites the file with bare "\n" line ends. 0x14 is 20, and the already open key
  // sees the new value.
  Bind("Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Vendor\\App]\n"
       "\"Ten\"=dword:00000014\n");
  EXPECT_EQ(Query(key.get(), L"Ten").bytes, Dword(20));
  std::filesystem::remove(m_file);
  // With the file gone, a query on the still open key reports ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(Query(key.get(), L"Ten").status, static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTest, Utf16FileWithByteOrderMark) {
  const std::u16string text = u"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n"
                              u"[HKEY_CURRENT_USER\\Software\\Vendor\\App]\r\n"
                              u"\"Caf\u00e9\"=\"\u00fcber \U0001F600\"\r\n"
                              u"\"On\"=dword:00000001\r\n";
  // Writes the UTF-16 units in native byte order, BOM first, at 2 bytes per unit.
  Bind(std::string(reinterpret_cast<const char*>(text.data()), 2 * text.size()));
  const KeyPtr key = Open(HKEY_CURRENT_USER, L"Software\\Vendor\\App");
  ASSERT_TRUE(key);
  EXPECT_EQ(Query(key.get(), L"On").bytes, Dword(1));
  // Case folding also covers non-ASCII letters, and a surrogate pair comes back intact.
  EXPECT_EQ(Query(key.get(), L"CAF\u00c9").bytes, Utf16z(u"\u00fcber \U0001F600"));
}

TEST_F(RegistryTest, Utf8FileWithAndWithoutByteOrderMark) {
  // The same UTF-8 contents are bound once without a BOM and once with one.
  for (const std::string bom : {"", "\xEF\xBB\xBF"}) {
    Bind(bom + "Windows Registry Editor Version 5.00\n\n"
               "[HKEY_CURRENT_USER\\Software\\Vendor\\App]\n"
               "\"Caf\xC3\xA9\"=\"\xC3\xBC\"\n");
    const KeyPtr key = Open(HKEY_CURRENT_USER, L"Software\\Vendor\\App");
    ASSERT_TRUE(key);
    EXPECT_EQ(Query(key.get(), L"caf\u00e9").bytes, Utf16z(u"\u00fc"));
  }
}

TEST_F(RegistryTest, FileWithoutHeaderIsNoRegistry) {
  Bind("[HKEY_CURRENT_USER\\Software\\Vendor\\App]\n\"Ten\"=dword:0000000a\n");
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Vendor\\App", 0, KEY_READ, &key),
            static_cast<LSTATUS>(ERROR_BADDB));
  std::filesystem::remove(m_file);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Vendor\\App", 0, KEY_READ, &key),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
}

TEST(RegistryBinding, OnlyPredefinedRootsBind) {
  int notARoot = 0;
  // Neither an arbitrary address nor null is a predefined root.
  EXPECT_FALSE(QXBindRegistryFile(reinterpret_cast<HKEY>(&notARoot), L"/tmp/x.reg"));
  EXPECT_FALSE(QXBindRegistryFile(nullptr, L"/tmp/x.reg"));
  // Binding does not check that the file exists; the missing file shows up only when a key is
  // opened.
  EXPECT_TRUE(QXBindRegistryFile(HKEY_USERS, L"/nonexistent/x.reg"));
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, L"Software", 0, KEY_READ, &key),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(QXBindRegistryFile(HKEY_USERS, L""));
}
