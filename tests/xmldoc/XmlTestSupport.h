#pragma once

// Helpers of the XML document tests: owned node objects, a scratch folder
// with real files, and loading a document from text.

#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace xmltest {

using DocPtr = std::unique_ptr<QXXmlDocument>;
using NodePtr = std::unique_ptr<QXXmlNode>;
using ListPtr = std::unique_ptr<QXXmlNodeList>;

inline std::wstring Wide(const std::string& text) {
  std::wstring wide;
  for (unsigned char c : text)
    wide.push_back(static_cast<wchar_t>(c)); // ASCII in tests
  return wide;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// A fresh folder per test under the test's binary folder.
class XmlFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(QX_TEST_BINARY_DIR) / "xmldoc-scratch" /
           (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
  std::wstring WPath(const std::string& name) const { return Path(name).wstring(); }

  // A document loaded from `xml` through a real file; fails the test if the
  // text does not load.
  DocPtr Load(const std::string& xml) {
    WriteBytes(Path("input.xml"), xml);
    DocPtr doc(QXXmlDocument::Create());
    bool parseError = true;
    EXPECT_TRUE(doc->LoadFile(WPath("input.xml").c_str(), parseError, nullptr, false));
    EXPECT_FALSE(parseError) << xml;
    return doc;
  }

  // Saves and loads again; returns the saved bytes in `bytes`.
  DocPtr SaveAndReload(QXXmlDocument& doc, std::string& bytes) {
    EXPECT_TRUE(doc.SaveFile(WPath("saved.xml").c_str()));
    bytes = ReadBytes(Path("saved.xml"));
    DocPtr again(QXXmlDocument::Create());
    bool parseError = true;
    EXPECT_TRUE(again->LoadFile(WPath("saved.xml").c_str(), parseError, nullptr, false));
    EXPECT_FALSE(parseError) << bytes;
    return again;
  }

  std::filesystem::path dir_;
};

inline std::wstring NameOf(QXXmlNode* node) {
  std::wstring name;
  EXPECT_TRUE(node->GetName(name));
  return name;
}

inline std::wstring TextOf(QXXmlNode* node) {
  std::wstring text;
  EXPECT_TRUE(node->GetText(text));
  return text;
}

inline NodePtr Select(QXXmlNode* from, const wchar_t* xpath) {
  QXXmlNode* node = nullptr;
  from->SelectSingleNode(xpath, node);
  return NodePtr(node);
}

inline NodePtr Root(QXXmlDocument& doc) {
  QXXmlNode* root = nullptr;
  EXPECT_TRUE(doc.GetDocumentElement(root));
  return NodePtr(root);
}

} // namespace xmltest
