#pragma once

#include <quorvex/Export.h>
#include <quorvex/platform/WinTypes.h>

#include <string>

// Platform exceptions: thrown by value, caught by reference. Their texts come
// from the system message table and end with "\r\n", as the platform's
// message texts do. Exported, so that a host can catch what an exported
// operation (CArchive::Write) throws.
class QX_EXPORT CException {
public:
  virtual ~CException() = default;
  // Copies the text of the exception's code into `buffer` (`size`
  // characters), cut to fit and terminated. False, with an empty buffer, when
  // there is no text; false without writing for a null buffer or size 0.
  // `helpContext` is accepted and left untouched.
  virtual bool GetErrorMessage(wchar_t* buffer, UINT size, UINT* helpContext = nullptr) const;
  // The same text as a string (empty when there is none).
  virtual std::wstring GetErrorText() const = 0;
};

// Memory exhaustion; its text is that of ERROR_NOT_ENOUGH_MEMORY.
class QX_EXPORT CMemoryException : public CException {
public:
  std::wstring GetErrorText() const override;
};

// A file operation failed. The text is the system text of m_lOsError (none
// for 0).
class QX_EXPORT CFileException : public CException {
public:
  enum Cause {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14
  };
  CFileException(int cause, LONG osError, std::wstring fileName = {});
  std::wstring GetErrorText() const override;
  // Cause for a Windows error code.
  static int OsErrorToCause(LONG osError);

  int m_cause;
  LONG m_lOsError; // Windows error code
  std::wstring m_strFileName;
};

// An internet operation failed. The text is the internet text of m_dwError
// (a Win32 text for a code outside the internet range); for
// ERROR_INTERNET_EXTENDED_ERROR the server's own text follows it.
class QX_EXPORT CInternetException : public CException {
public:
  explicit CInternetException(DWORD error, DWORD_PTR context = 0, std::wstring extendedText = {});
  std::wstring GetErrorText() const override;

  DWORD_PTR m_dwContext;
  DWORD m_dwError;
  // The server's own text for ERROR_INTERNET_EXTENDED_ERROR (an FTP reply).
  std::wstring m_extendedText;
};
