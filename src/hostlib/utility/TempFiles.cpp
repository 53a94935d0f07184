// Temporary files: unique creation, extensions, removal.

#include "common/TempFile.h"
#include "common/Utf8.h"

#include <quorvex/utility/Tovek.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Tovek {
namespace {

constexpr std::size_t kMaxPath = MAX_PATH;

// Copies `text` with its terminator into a MAX_PATH buffer; false when it
// does not fit.
bool StorePath(wchar_t* buffer, const std::wstring& text) {
  if (text.size() >= kMaxPath) return false;
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

enum class RenameResult { Renamed, NoSource, Failed };

// Renames `from` to `to` unless `to` exists. Where the file system lacks
// renameat2's no-replace flag, a hard link (which never replaces) followed by
// removing the old name does the same.
RenameResult RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return RenameResult::Renamed;
  if (errno == ENOENT) return RenameResult::NoSource;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return RenameResult::Failed;
  if (::link(from.c_str(), to.c_str()) != 0)
    return errno == ENOENT ? RenameResult::NoSource : RenameResult::Failed;
  if (::unlink(from.c_str()) == 0) return RenameResult::Renamed;
  ::unlink(to.c_str()); // keep one name only: the file stays where it was
  return RenameResult::Failed;
}

} // namespace

void tempname(wchar_t* buffer, const wchar_t* prefix) {
  if (!buffer) return;
  buffer[0] = L'\0';
  try {
    const std::string prefixBytes = prefix ? qx::utf8::Encode(prefix) : std::string();
    // The prefix names a file, never a place.
    if (prefixBytes.find('/') != std::string::npos) return;
    const std::wstring name = qx::temp::CreateUnique(prefixBytes, "", kMaxPath);
    if (!name.empty()) StorePath(buffer, name);
  } catch (...) {
    buffer[0] = L'\0';
  }
}

const wchar_t* file_extension(FILETYPE type) {
  switch (type) {
  case FILETYPE_TEXT:
    return L".txt";
  case FILETYPE_LOG:
    return L".log";
  case FILETYPE_HTML:
    return L".html";
  case FILETYPE_XML:
    return L".xml";
  case FILETYPE_GML:
    return L".gml";
  default:
    return L"";
  }
}

void make_extension(wchar_t* path, const wchar_t* extension) {
  if (!path || !extension) return;
  try {
    const std::size_t length = wcsnlen(path, kMaxPath);
    if (length == 0 || length == kMaxPath) return;
    const std::wstring oldPath(path, length);
    std::wstring suffix = extension;
    if (suffix.find(L'/') != std::wstring::npos) return;
    if (!suffix.empty() && suffix.front() != L'.') suffix.insert(0, 1, L'.');

    const std::size_t slash = oldPath.rfind(L'/');
    const std::size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    if (nameStart == oldPath.size()) return; // a directory, no file name
    // A dot that starts the name (".profile") begins no extension.
    const std::size_t dot = oldPath.rfind(L'.');
    const std::size_t stemEnd = dot != std::wstring::npos && dot > nameStart ? dot : length;
    const std::wstring newPath = oldPath.substr(0, stemEnd) + suffix;
    if (newPath == oldPath) return;
    if (newPath.size() >= kMaxPath) return;

    switch (RenameNoReplace(qx::utf8::Encode(oldPath), qx::utf8::Encode(newPath))) {
    case RenameResult::Renamed:
    case RenameResult::NoSource: // only a name so far: the text alone changes
      StorePath(path, newPath);
      break;
    case RenameResult::Failed:
      break;
    }
  } catch (...) {
    // Out of memory: the path stays as it was.
  }
}

int remove2(const wchar_t* path) {
  if (!path) return -1;
  try {
    return ::unlink(qx::utf8::Encode(path).c_str()) == 0 ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

} // namespace Tovek
