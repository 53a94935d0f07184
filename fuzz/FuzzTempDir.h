#pragma once

// A folder of this fuzzing process's own under $TMPDIR (or /tmp), for the
// targets whose code under test reads and writes files by name.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace fuzz {

class TempDir {
public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qxfuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The path of `name` in the folder.
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Writes `bytes` to `name` and returns its path.
  std::string Write(std::string_view name, const unsigned char* bytes, std::size_t size) const {
    const std::string file = File(name);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!out) std::abort();
    return file;
  }

private:
  std::string path_;
};

// The one folder of this process.
inline const TempDir& ProcessTempDir() {
  static const TempDir dir;
  return dir;
}

// A path as the wide text the file functions take (the paths here are ASCII).
inline std::wstring Wide(const std::string& path) {
  return std::wstring(path.begin(), path.end());
}

} // namespace fuzz
