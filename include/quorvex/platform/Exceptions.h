#pragma once

#include <quorvex/platform/WinTypes.h>

#include <string>

// Platform exceptions: thrown by value, caught by reference.
class CException {
public:
  virtual ~CException() = default;
  // Copies the text of the exception's code into `buffer` (`size`
  // characters, terminated). False, with an empty buffer, when there is no
  // text. `helpContext` is accepted and left untouched.
  virtual bool GetErrorMessage(wchar_t* buffer, UINT size, UINT* helpContext = nullptr) const;
  // The same text as a string (empty when there is none).
  virtual std::wstring GetErrorText() const = 0;
};

class CMemoryException : public CException {
public:
  std::wstring GetErrorText() const override;
};

class CFileException : public CException {
public:
  enum Cause {
    none = 0, genericException = 1, fileNotFound = 2, badPath = 3, tooManyOpenFiles = 4,
    accessDenied = 5, invalidFile = 6, removeCurrentDir = 7, directoryFull = 8,
    badSeek = 9, hardIO = 10, sharingViolation = 11, lockViolation = 12, diskFull = 13,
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

class CInternetException : public CException {
public:
  explicit CInternetException(DWORD error, DWORD_PTR context = 0, std::wstring extendedText = {});
  std::wstring GetErrorText() const override;

  DWORD_PTR m_dwContext;
  DWORD m_dwError;
  // The server's own text for ERROR_INTERNET_EXTENDED_ERROR (an FTP reply).
  std::wstring m_extendedText;
};
