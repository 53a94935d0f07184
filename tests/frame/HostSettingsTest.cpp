/*
 * Tests KeepTempFiles against a registry-format file bound to HKEY_CURRENT_USER through
 * QXBindRegistryFile. Until SetZelRegKey names the settings key, no value is read. Each temp-file
 * kind reads its own Preserve...TempFiles DWORD: any nonzero value keeps files, while zero or an
 * absent value does not, and the value name matches regardless of case. The answer follows the
 * file as it is at each call. The fixture resets the host registry state around each test and
 * unbinds the file afterwards.
 */
#include "frame/ModuleErrors.h"

#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/platform/Registry.h>

#include "platform/TempDir.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The test indexes its expected flags by the kind itself, so these must be the values 0 to 3 in
// this order.
constexpr tagTypeTempFile AllKinds[] = {TempFileWFS, TempFileWMS, TempFileRouting, TempFileGeocode};

// Builds an export-format text with a single key section and appends the given value lines to it.
std::string RegFile(const std::string& values) {
  return "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_CURRENT_USER\\Software\\Vendor\\Map\\Settings]\r\n" +
         values;
}

class HostSettingsTest : public ::testing::Test {
protected:
  void SetUp() override { qx::ResetHostRegistryForTests(); }
  void TearDown() override {
    qx::ResetHostRegistryForTests();
    QXBindRegistryFile(HKEY_CURRENT_USER, nullptr);
  }
  // Each call rewrites the same file and binds it again, replacing the earlier contents.
  void Bind(const std::string& values) {
    TempDir::Write(m_file, RegFile(values));
    ASSERT_TRUE(QXBindRegistryFile(HKEY_CURRENT_USER, m_file.wstring().c_str()));
  }

  TempDir m_dir;
  std::filesystem::path m_file = m_dir / "host.reg";
};

} // namespace

TEST_F(HostSettingsTest, NothingIsKeptBeforeTheHostNamesItsKey) {
  // Every value is set, yet no key has been named, so no kind is kept.
  Bind("\"PreserveWFSTempFiles\"=dword:00000001\r\n\"PreserveWMSTempFiles\"=dword:00000001\r\n"
       "\"PreserveRoutingTempFiles\"=dword:00000001\r\n"
       "\"PreserveGeocodeTempFiles\"=dword:00000001\r\n");
  for (tagTypeTempFile kind : AllKinds)
    EXPECT_FALSE(KeepTempFiles(kind)) << kind;
}

TEST_F(HostSettingsTest, EachKindHasItsOwnValue) {
  SetZelRegKey(HKEY_CURRENT_USER, L"Software\\Vendor\\Map\\Settings");
  // Values 2 and ffffffff keep files just as 1 does, and a lowercase value name still matches its
  // kind.
  const struct {
    const char* values;
    bool expected[4]; // WFS, WMS, Routing, Geocode
  } cases[] = {
      {"", {false, false, false, false}},
      {"\"PreserveWFSTempFiles\"=dword:00000001\r\n", {true, false, false, false}},
      {"\"PreserveWMSTempFiles\"=dword:00000001\r\n", {false, true, false, false}},
      {"\"PreserveRoutingTempFiles\"=dword:00000002\r\n", {false, false, true, false}},
      {"\"PreserveGeocodeTempFiles\"=dword:ffffffff\r\n", {false, false, false, true}},
      {"\"preservewmstempfiles\"=dword:00000001\r\n", {false, true, false, false}},
      {"\"PreserveWFSTempFiles\"=dword:00000000\r\n\"PreserveWMSTempFiles\"=dword:00000000\r\n",
       {false, false, false, false}},
  };
  for (const auto& c : cases) {
    Bind(c.values);
    for (tagTypeTempFile kind : AllKinds)
      EXPECT_EQ(KeepTempFiles(kind), c.expected[kind]) << c.values << " kind " << kind;
  }
}

TEST_F(HostSettingsTest, KindsOutsideTheTableAreNeverKept) {
  Bind("\"PreserveWFSTempFiles\"=dword:00000001\r\n");
  SetZelRegKey(HKEY_CURRENT_USER, L"Software\\Vendor\\Map\\Settings");
  EXPECT_TRUE(KeepTempFiles(TempFileWFS));
  // Kinds outside 0 to 3, such as 4 and -1, are never kept, even with a bound file and key.
  EXPECT_FALSE(KeepTempFiles(static_cast<tagTypeTempFile>(4)));
  EXPECT_FALSE(KeepTempFiles(static_cast<tagTypeTempFile>(-1)));
}

TEST_F(HostSettingsTest, ChangingTheFileChangesTheAnswer) {
  SetZelRegKey(HKEY_CURRENT_USER, L"Software\\Vendor\\Map\\Settings");
  Bind("\"PreserveWMSTempFiles\"=dword:00000001\r\n");
  EXPECT_TRUE(KeepTempFiles(TempFileWMS));
  Bind("\"PreserveWMSTempFiles\"=dword:00000000\r\n");
  EXPECT_FALSE(KeepTempFiles(TempFileWMS));
  Bind("\"PreserveWMSTempFiles\"=dword:00000001\r\n");
  EXPECT_TRUE(KeepTempFiles(TempFileWMS));
  // Once the bound file is gone, nothing is kept again.
  std::filesystem::remove(m_file);
  EXPECT_FALSE(KeepTempFiles(TempFileWMS));
}

TEST_F(HostSettingsTest, SecondCallAppendsItsSubkey) {
  Bind("\"PreserveWFSTempFiles\"=dword:00000001\r\n");
  SetZelRegKey(HKEY_CURRENT_USER, L"Software\\Vendor");
  EXPECT_EQ(qx::HostRegistrySubkey, L"Software\\Vendor");
  EXPECT_FALSE(KeepTempFiles(TempFileWFS)) << "the value is not under this key";
  // A second call with a subkey that starts with a backslash appends it to the key named before.
  SetZelRegKey(HKEY_CURRENT_USER, L"\\Map\\Settings");
  EXPECT_EQ(qx::HostRegistrySubkey, L"Software\\Vendor\\Map\\Settings");
  EXPECT_TRUE(qx::HostRegistryRoot == HKEY_CURRENT_USER);
  EXPECT_TRUE(KeepTempFiles(TempFileWFS));
}

TEST_F(HostSettingsTest, MissingKeyOrBindingKeepsNothing) {
  Bind("\"PreserveWFSTempFiles\"=dword:00000001\r\n");
  SetZelRegKey(HKEY_CURRENT_USER, L"Software\\Vendor\\Elsewhere");
  EXPECT_FALSE(KeepTempFiles(TempFileWFS));
  // After the reset, the key is named under HKEY_LOCAL_MACHINE, but the file was bound only to
  // HKEY_CURRENT_USER.
  qx::ResetHostRegistryForTests();
  SetZelRegKey(HKEY_LOCAL_MACHINE, L"Software\\Vendor\\Map\\Settings");
  EXPECT_FALSE(KeepTempFiles(TempFileWFS)) << "no file bound to that root";
}
