/*
 * Serves a read-only part of the registry API from .reg files bound to the predefined roots.
 * QXBindRegistryFile records a file path per root in a shared, mutex-guarded table. RegOpenKeyExW
 * and RegKeySnapshot::Load go through OpenWithFile, which resolves the handle and sub-key, reads
 * and parses the bound file, and checks that the key exists. Opened keys become heap records in a
 * second shared table whose addresses serve as handles, released by RegCloseKey. RegQueryValueExW
 * reads and parses the file again at every call, so edits and rebinding show up at once.
 */
#include <quorvex/platform/LastError.h>
#include <quorvex/platform/Registry.h>

#include "platform/RegFile.h"
#include "platform/RegKeySnapshot.h"
#include "platform/TextCodec.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

using qx::platform::RegFile;

struct FileCloser {
  // NOLINTNEXTLINE(cert-err33-c): the file was only read
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// An opened key: its root and its normalized path under the root.
struct OpenKey {
  ULONG_PTR root;
  std::wstring path;
};

bool IsPredefined(ULONG_PTR root) {
  // Accepts the five roots RootFromName can return and refuses 0x80000004, which no name there
  // maps to.
  return root >= 0x80000000u && root <= 0x80000005u && root != 0x80000004u;
}

class Bindings {
public:
  // An empty path removes the binding; this is how a null path from QXBindRegistryFile unbinds a
  // root.
  void Set(ULONG_PTR root, std::string path) {
    std::lock_guard lock(m_mutex);
    if (path.empty())
      m_files.erase(root);
    else
      m_files[root] = std::move(path);
  }
  // Returns a copy made under the lock, so the caller keeps a stable path even if another thread
  // rebinds the root.
  std::string Get(ULONG_PTR root) {
    std::lock_guard lock(m_mutex);
    const auto it = m_files.find(root);
    return it == m_files.end() ? std::string() : it->second;
  }

private:
  std::mutex m_mutex;
  std::map<ULONG_PTR, std::string> m_files;
};

// Handles of opened keys are the addresses of their records; a handle that is
// not in the table is refused rather than followed.
class Handles {
public:
  // The record lives on the heap, so its address stays fixed while the map rehashes. The address
  // is taken before the record moves into the map.
  HKEY Add(OpenKey key) {
    auto record = std::make_unique<OpenKey>(std::move(key));
    const HKEY handle = reinterpret_cast<HKEY>(record.get());
    std::lock_guard lock(m_mutex);
    m_keys.emplace(handle, std::move(record));
    return handle;
  }
  std::optional<OpenKey> Find(HKEY handle) {
    const auto value = reinterpret_cast<ULONG_PTR>(handle);
    // Predefined roots are never stored; each stands for its root with the empty path.
    if (IsPredefined(value)) return OpenKey{value, {}};
    std::lock_guard lock(m_mutex);
    const auto it = m_keys.find(handle);
    if (it == m_keys.end()) return std::nullopt;
    // Returns a copy, so a concurrent RegCloseKey cannot leave the caller holding a freed record.
    return *it->second;
  }
  bool Remove(HKEY handle) {
    std::lock_guard lock(m_mutex);
    return m_keys.erase(handle) != 0;
  }

private:
  std::mutex m_mutex;
  std::unordered_map<HKEY, std::unique_ptr<OpenKey>> m_keys;
};

Bindings& TheBindings() {
  static Bindings bindings;
  return bindings;
}

Handles& TheHandles() {
  static Handles handles;
  return handles;
}

// The current contents of the file bound to `root`, or the error code.
std::optional<RegFile> LoadRoot(ULONG_PTR root, LSTATUS& status) {
  // A root with no binding reads as a missing file.
  const std::string path = TheBindings().Get(root);
  if (path.empty()) {
    status = ERROR_FILE_NOT_FOUND;
    return std::nullopt;
  }
  FilePtr file(std::fopen(path.c_str(), "rbe"));
  if (!file) {
    status = static_cast<LSTATUS>(WinErrorFromErrno(errno));
    return std::nullopt;
  }
  std::string bytes;
  char chunk[8192];
  std::size_t n;
  // Reads to the end in 8192-byte chunks. A short read ends the loop, and ferror then tells a read
  // failure from end of file.
  while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
    bytes.append(chunk, n);
  if (std::ferror(file.get())) {
    status = ERROR_IO_DEVICE;
    return std::nullopt;
  }
  auto parsed = RegFile::Parse(bytes);
  // ERROR_BADDB means the file was read but has no header line.
  status = parsed ? ERROR_SUCCESS : static_cast<LSTATUS>(ERROR_BADDB);
  return parsed;
}

} // namespace

bool QXBindRegistryFile(HKEY root, const wchar_t* regFilePath) {
  try {
    const auto value = reinterpret_cast<ULONG_PTR>(root);
    if (!IsPredefined(value)) return false;
    // A null path unbinds the root. A throwing conversion ends up in the catch and returns false.
    TheBindings().Set(value, regFilePath ? qx::platform::ToUtf8(regFilePath) : std::string());
    return true;
  } catch (...) {
    return false;
  }
}

namespace {

// The key `subKey` names under `key`, and the file's contents as they stand.
LSTATUS OpenWithFile(HKEY key, const wchar_t* subKey, OpenKey& opened,
                     std::optional<RegFile>& file) {
  const auto base = TheHandles().Find(key);
  if (!base) return ERROR_INVALID_HANDLE;
  // A null sub-key is treated as an empty one, which opens the base key itself.
  const auto sub = RegFile::NormalizePath(subKey ? subKey : L"");
  if (!sub) return ERROR_BAD_PATHNAME;
  opened = OpenKey{base->root, base->path};
  // Base path software with sub-key vendor\app gives software\vendor\app. Under a predefined root
  // the base path is empty, so no separator is added.
  if (!sub->empty()) {
    if (!opened.path.empty()) opened.path += L'\\';
    opened.path += *sub;
  }
  LSTATUS status;
  file = LoadRoot(opened.root, status);
  if (!file) return status;
  if (!file->HasKey(opened.root, opened.path)) return ERROR_FILE_NOT_FOUND;
  return ERROR_SUCCESS;
}

} // namespace

namespace qx::platform {

std::optional<RegKeySnapshot> RegKeySnapshot::Load(HKEY key, const wchar_t* subKey) {
  OpenKey opened;
  std::optional<RegFile> file;
  if (OpenWithFile(key, subKey, opened, file) != ERROR_SUCCESS) return std::nullopt;
  return RegKeySnapshot(std::move(*file), opened.root, std::move(opened.path));
}

} // namespace qx::platform

LSTATUS RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD /*options*/, REGSAM /*access*/,
                      HKEY* result) {
  try {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey opened;
    std::optional<RegFile> file;
    if (const LSTATUS status = OpenWithFile(key, subKey, opened, file); status != ERROR_SUCCESS)
      return status;
    *result = TheHandles().Add(std::move(opened));
    return ERROR_SUCCESS;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_GEN_FAILURE;
  }
}

LSTATUS RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type,
                         BYTE* data, DWORD* dataSize) {
  try {
    const auto opened = TheHandles().Find(key);
    if (!opened) return ERROR_INVALID_HANDLE;
    // A buffer with no size gives no length to check against, so the call is refused.
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr))
      return ERROR_INVALID_PARAMETER;
    LSTATUS status;
    const auto file = LoadRoot(opened->root, status);
    if (!file) return status;
    const auto* value = file->FindValue(opened->root, opened->path, valueName ? valueName : L"");
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;

    const auto needed = static_cast<DWORD>(value->bytes.size());
    // The type is reported even when the buffer turns out too small.
    if (type) *type = value->type;
    // A buffer that is too small gets the needed size back, with nothing copied. With data null,
    // only the size is reported.
    if (data != nullptr && *dataSize < needed) {
      *dataSize = needed;
      return ERROR_MORE_DATA;
    }
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): the value's bytes, terminator included
    if (data != nullptr) std::memcpy(data, value->bytes.data(), needed);
    if (dataSize) *dataSize = needed;
    return ERROR_SUCCESS;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_GEN_FAILURE;
  }
}

LSTATUS RegCloseKey(HKEY key) {
  // Closing a predefined root always succeeds. Any other handle must be in the table, so a second
  // close of the same handle fails.
  if (IsPredefined(reinterpret_cast<ULONG_PTR>(key))) return ERROR_SUCCESS;
  return static_cast<LSTATUS>(TheHandles().Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
}
