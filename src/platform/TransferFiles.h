#pragma once

// Files that a transfer reads or writes in small blocks, taken from and
// given to the disk in large pieces: one system call per piece instead of
// one per block.

#include "common/UniqueFd.h"

#include <quorvex/platform/File.h>
#include <quorvex/platform/WinTypes.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qx::platform {

// The buffers are left uninitialised: a small file touches only the memory
// it uses.

// A request file read ahead. Failures throw CFileException as CFile does.
class ReadAheadFile {
public:
  explicit ReadAheadFile(const wchar_t* path);
  ReadAheadFile(const ReadAheadFile&) = delete;
  ReadAheadFile& operator=(const ReadAheadFile&) = delete;

  std::uint64_t GetLength() const { return m_file.GetLength(); }
  // The next `count` bytes of the file where they lie in the buffer, valid
  // until the next call; fewer only at the end, 0 there. Blocks taken in
  // place are not copied once more on their way to the connection.
  UINT Next(const char*& data, UINT count);
  void Close() { m_file.Close(); }

private:
  CFile m_file;
  std::unique_ptr<char[]> m_buffer;
  std::size_t m_begin = 0;
  std::size_t m_end = 0;
  bool m_atEnd = false;
};

// A response file written behind: blocks gather in memory and reach the file
// when the buffer is full and at Close. A failing write throws the same
// CFileException as an unbuffered write, after writing every byte that the
// file took; nothing is written after a failure.
class WriteBehindFile {
public:
  WriteBehindFile(const wchar_t* path, UINT openFlags);
  // Writes through `file`, a new empty file of `path` opened for writing
  // (a temporary file as it was made); failures name `path`.
  WriteBehindFile(qx::UniqueFd file, const wchar_t* path);
  // Writes what is gathered without throwing, unless a write failed before:
  // bytes already taken from the connection are not lost when the exchange
  // ends early.
  ~WriteBehindFile();
  WriteBehindFile(const WriteBehindFile&) = delete;
  WriteBehindFile& operator=(const WriteBehindFile&) = delete;

  void Write(const void* bytes, UINT count);
  // Writes what is gathered, then closes the file.
  void Close();

private:
  void WriteGathered();
  void WriteDescriptor(const char* bytes, std::size_t count);
  [[noreturn]] void Throw(DWORD code) const;

  CFile m_file;
  qx::UniqueFd m_descriptor; // written instead of m_file when valid
  std::wstring m_descriptorPath;
  std::unique_ptr<char[]> m_buffer;
  std::size_t m_used = 0;
  bool m_failed = false;
};

} // namespace qx::platform
