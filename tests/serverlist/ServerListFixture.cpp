/*
 * Gives each test its own temporary directory, and clears the process-wide error reports and pass
 * phrase before and after the test, so no state carries over between tests. Every file helper
 * resolves a bare name inside that directory. Open creates a list through WebServerList::Create,
 * and WriteFile and ReadFile move raw bytes. ChildNames and TextAt reload the saved XML and look
 * up nodes by XPath relative to the document element. The error helpers read the last entry of the
 * shared error system.
 */
#include "ServerListFixture.h"

#include <quorvex/utility/Tovek.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using DocPtr = std::unique_ptr<QXXmlDocument>;
using NodePtr = std::unique_ptr<QXXmlNode>;

// Returns null if the document cannot be created, cannot be loaded or reports a parse error, so a
// malformed file looks the same as a missing one.
DocPtr LoadDocument(const fs::path& path) {
  DocPtr doc(QXXmlDocument::Create());
  bool parseError = false;
  if (!doc || !doc->LoadFile(path.wstring().c_str(), parseError, nullptr, false) || parseError)
    return nullptr;
  return doc;
}

// A null or empty xpath selects the document element itself. Any other path is resolved relative
// to it, and the caller owns the node that is returned.
NodePtr Select(QXXmlDocument& doc, const wchar_t* xpath) {
  QXXmlNode* root = nullptr;
  if (!doc.GetDocumentElement(root)) return nullptr;
  NodePtr rootPtr(root);
  if (!xpath || !*xpath) return rootPtr;
  QXXmlNode* node = nullptr;
  if (!rootPtr->SelectSingleNode(xpath, node)) return nullptr;
  return NodePtr(node);
}

} // namespace

void ServerListFixture::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "qx-serverlist-XXXXXX").string();
  // mkdtemp fills in the XXXXXX part, and a failed assertion here stops the test before any file
  // is touched.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  Tovek::ClearErrors();
  QXSetServerListPassPhrase(nullptr);
}

void ServerListFixture::TearDown() {
  QXSetServerListPassPhrase(nullptr);
  Tovek::ClearErrors();
  std::error_code ignored;
  // The error_code form keeps a failed removal from throwing in TearDown.
  fs::remove_all(dir_, ignored);
}

std::wstring ServerListFixture::PathOf(const char* name) const {
  return (dir_ / name).wstring();
}

ListPtr ServerListFixture::Open(const char* name, const wchar_t* root, bool geocode,
                                bool wfs) const {
  return ListPtr(WebServerList::Create(PathOf(name).c_str(), root, geocode, wfs));
}

void ServerListFixture::WriteFile(const char* name, const std::string& content) const {
  std::ofstream out(dir_ / name, std::ios::binary);
  out << content;
}

std::string ServerListFixture::ReadFile(const char* name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ServerListFixture::Exists(const char* name) const {
  return fs::exists(dir_ / name);
}

// Lists element children only, in document order. A missing document or node gives an empty
// vector, the same result as a node with no children.
std::vector<std::wstring> ServerListFixture::ChildNames(const char* name,
                                                        const wchar_t* xpath) const {
  std::vector<std::wstring> names;
  DocPtr doc = LoadDocument(dir_ / name);
  if (!doc) return names;
  NodePtr node = Select(*doc, xpath);
  if (!node) return names;
  QXXmlNodeList* list = nullptr;
  if (!node->SelectNodes(L"*", list)) return names;
  std::unique_ptr<QXXmlNodeList> children(list);
  QXXmlNode* child = nullptr;
  while (children->NextNode(child)) {
    NodePtr owned(child);
    std::wstring childName;
    owned->GetName(childName);
    names.push_back(childName);
  }
  return names;
}

std::wstring ServerListFixture::TextAt(const char* name, const wchar_t* xpath) const {
  DocPtr doc = LoadDocument(dir_ / name);
  if (!doc) return L"<no document>";
  NodePtr node = Select(*doc, xpath);
  std::wstring text;
  // The two markers tell an unreadable file apart from a missing node or a node without text.
  if (!node || !node->GetText(text)) return L"<none>";
  return text;
}

std::size_t ServerListFixture::ErrorCount() {
  return Tovek::cErrorSystem::Instance()->Count();
}

// Returns 0 when there are no reports. Otherwise it reads the entry at n - 1, the newest one.
int ServerListFixture::LastErrorCode() {
  const std::size_t n = ErrorCount();
  return n ? Tovek::cErrorSystem::Instance()->Code(n - 1) : 0;
}

std::wstring ServerListFixture::LastErrorText() {
  const std::size_t n = ErrorCount();
  return n ? Tovek::cErrorSystem::Instance()->Text(n - 1) : L"";
}
