/*
 * Builds the message texts of the platform exception classes from system message text, and maps
 * system error codes to CFileException causes.
 */
#include <quorvex/platform/Exceptions.h>
#include <quorvex/platform/SystemMessages.h>

#include "common/Utf8.h"

#include <algorithm>
#include <cwchar>
#include <utility>

bool CException::GetErrorMessage(wchar_t* buffer, UINT size, UINT* /*helpContext*/) const {
  // A null or zero-size buffer cannot even hold the terminator, so it is refused untouched.
  if (buffer == nullptr || size == 0) return false;
  std::wstring text;
  try {
    text = qx::utf8::Readable(GetErrorText());
  } catch (...) {
    text.clear();
  }
  // Truncates to leave room for the NUL: with size 4 and "Disk full", the buffer gets "Dis".
  const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
  std::wmemcpy(buffer, text.data(), count);
  buffer[count] = L'\0';
  // Returns false for an empty text, even though the buffer then holds an empty string.
  return !text.empty();
}

std::wstring CMemoryException::GetErrorText() const {
  return SystemMessageText(ERROR_NOT_ENOUGH_MEMORY);
}

CFileException::CFileException(int cause, LONG osError, std::wstring fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {}

std::wstring CFileException::GetErrorText() const {
  // An OS error of 0 has no message.
  if (m_lOsError == 0) return {};
  return SystemMessageText(static_cast<DWORD>(m_lOsError));
}

int CFileException::OsErrorToCause(LONG osError) {
  // Several codes share a cause: the path and name errors all become badPath, and existing files
  // and write protection count as accessDenied.
  switch (static_cast<DWORD>(osError)) {
  case ERROR_SUCCESS:
    return none;
  case ERROR_FILE_NOT_FOUND:
    return fileNotFound;
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_DRIVE:
  case ERROR_INVALID_NAME:
  case ERROR_BAD_PATHNAME:
  case ERROR_FILENAME_EXCED_RANGE:
  case ERROR_DIRECTORY:
    return badPath;
  case ERROR_TOO_MANY_OPEN_FILES:
    return tooManyOpenFiles;
  case ERROR_ACCESS_DENIED:
  case ERROR_WRITE_PROTECT:
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
    return accessDenied;
  case ERROR_INVALID_HANDLE:
    return invalidFile;
  case ERROR_DIR_NOT_EMPTY:
    return removeCurrentDir;
  case ERROR_NEGATIVE_SEEK:
    return badSeek;
  case ERROR_IO_DEVICE:
  case ERROR_GEN_FAILURE:
    return hardIO;
  case ERROR_SHARING_VIOLATION:
    return sharingViolation;
  case ERROR_LOCK_VIOLATION:
    return lockViolation;
  case ERROR_DISK_FULL:
    return diskFull;
  case ERROR_HANDLE_EOF:
    return endOfFile;
  default:
    return genericException;
  }
}

CInternetException::CInternetException(DWORD error, DWORD_PTR context, std::wstring extendedText)
    : m_dwContext(context), m_dwError(error), m_extendedText(std::move(extendedText)) {}

std::wstring CInternetException::GetErrorText() const {
  std::wstring text = SystemMessageText(m_dwError);
  // The extended text is appended only for ERROR_INTERNET_EXTENDED_ERROR, and only when the system
  // gave a text for it.
  if (m_dwError == ERROR_INTERNET_EXTENDED_ERROR && !text.empty()) text += m_extendedText;
  return text;
}
