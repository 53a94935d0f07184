#pragma once

// A scratch folder for list files, owned handles for lists and records, and
// a look into saved files through the XML document library.

#include <quorvex/servers/WebServerList.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct ListRelease {
  void operator()(WebServerList* l) const {
    if (l) l->Release();
  }
};
struct RecordRelease {
  void operator()(WebServerInfo* r) const {
    if (r) r->Release();
  }
};
using ListPtr = std::unique_ptr<WebServerList, ListRelease>;
using RecordPtr = std::unique_ptr<WebServerInfo, RecordRelease>;

// Records handed back through the list's out arguments, owned.
inline RecordPtr GetServer(WebServerList& list, const wchar_t* url, const wchar_t* userId) {
  WebServerInfo* record = nullptr;
  return list.GetServer(&record, url, userId) ? RecordPtr(record) : nullptr;
}
inline RecordPtr GetDefault(WebServerList& list) {
  WebServerInfo* record = nullptr;
  return list.GetDefaultServer(&record) ? RecordPtr(record) : nullptr;
}

inline constexpr WebTimeouts NoTimeouts{-1, -1, -1};
inline constexpr PixelLimits NoLimits{-1, -1};

class ServerListFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  std::wstring PathOf(const char* name) const;
  ListPtr Open(const char* name, const wchar_t* root = L"Servers", bool geocode = false,
               bool wfs = false) const;
  void WriteFile(const char* name, const std::string& content) const;
  std::string ReadFile(const char* name) const;
  bool Exists(const char* name) const;

  // The names of the child elements of the node that `xpath` selects from
  // the document element of a saved file, in document order.
  std::vector<std::wstring> ChildNames(const char* name, const wchar_t* xpath) const;
  // The text, or an attribute's value, that `xpath` selects; "<none>" when
  // nothing matches.
  std::wstring TextAt(const char* name, const wchar_t* xpath) const;

  // Reports in the error list.
  static std::size_t ErrorCount();
  static int LastErrorCode();
  static std::wstring LastErrorText();

  std::filesystem::path dir_;
};
