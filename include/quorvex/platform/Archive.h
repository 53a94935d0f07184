#pragma once

#include <quorvex/Export.h>

#include <cstdio>
#include <string>

// A byte sink that receives written bytes in order: into a memory buffer, or
// into a file the caller opened. Write failures on a file throw
// CFileException.
class QX_EXPORT CArchive {
public:
  // Collects the bytes in memory (see Bytes()).
  CArchive();
  // Appends to an open stdio stream owned by the caller.
  explicit CArchive(std::FILE* stream);
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;
  virtual ~CArchive();

  virtual void Write(const void* data, unsigned count);
  void Flush();
  // The bytes written so far when the archive is in memory.
  const std::string& Bytes() const { return m_buffer; }

private:
  std::FILE* m_stream = nullptr;
  std::string m_buffer;
};
