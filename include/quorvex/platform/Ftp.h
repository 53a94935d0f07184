#pragma once

// The platform's FTP classes: a logged-in connection with its own current
// directory, file transfers to and from local files, and directory listings.
//
// The connection is made (and the user logged in) by its constructor, which
// throws CInternetException on failure. The other operations return FALSE
// with the thread's last error set, as the platform's FTP functions do; when
// the server refused a command the error is ERROR_INTERNET_EXTENDED_ERROR
// (12003) and InternetGetLastResponseInfo gives the server's reply.

#include <quorvex/platform/Internet.h>

#include <memory>
#include <string>
#include <vector>

constexpr DWORD ERROR_NO_MORE_FILES = 18;

// File attributes of listing entries and of GetFile's local file.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

// Transfer types of GetFile and PutFile.
constexpr DWORD FTP_TRANSFER_TYPE_UNKNOWN = 0x0;
constexpr DWORD FTP_TRANSFER_TYPE_ASCII = 0x1;
constexpr DWORD FTP_TRANSFER_TYPE_BINARY = 0x2;

namespace qx::inet {
class FtpCore;
struct FtpEntry {
  std::wstring name;
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
};
} // namespace qx::inet

class QX_EXPORT CFtpConnection : public CInternetConnection {
public:
  // Connects and logs in. A null or empty user name logs in anonymously.
  // Port 0 means 21. `passive` FALSE uses active mode (the server connects
  // back for each transfer). Throws CInternetException: 12014 when the server
  // refuses the login, 12029 when it cannot be reached, 12005 for an empty
  // server name.
  CFtpConnection(CInternetSession* session, const wchar_t* server,
                 const wchar_t* userName = nullptr, const wchar_t* password = nullptr,
                 DWORD_PTR context = 1, INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER,
                 BOOL passive = FALSE);
  ~CFtpConnection() override;

  // Changes the current directory as the server resolves `directory`
  // against it (relative, absolute, ".."). A CR, LF or NUL in the name
  // fails with ERROR_INVALID_NAME.
  BOOL SetCurrentDirectory(const wchar_t* directory);
  // The absolute current directory, as the server names it.
  BOOL GetCurrentDirectory(std::wstring& directory) const;

  // Downloads `remoteFile` (relative to the current directory, or absolute)
  // into `localFile`. With `failIfExists` an existing local file fails with
  // ERROR_FILE_EXISTS before any transfer; otherwise it is replaced, but only
  // once the whole file has arrived: a failed transfer leaves the local side
  // as it was. FILE_ATTRIBUTE_READONLY in `attributes` makes the new file
  // read-only. FTP_TRANSFER_TYPE_ASCII in `flags` transfers as text.
  BOOL GetFile(const wchar_t* remoteFile, const wchar_t* localFile, BOOL failIfExists = TRUE,
               DWORD attributes = FILE_ATTRIBUTE_NORMAL, DWORD flags = FTP_TRANSFER_TYPE_BINARY,
               DWORD_PTR context = 1);
  // Uploads `localFile` to `remoteFile`, replacing it.
  BOOL PutFile(const wchar_t* localFile, const wchar_t* remoteFile,
               DWORD flags = FTP_TRANSFER_TYPE_BINARY, DWORD_PTR context = 1);

  // Logs out and closes the control connection; later operations fail with
  // ERROR_INVALID_HANDLE.
  void Close() override;

  qx::inet::FtpCore& Core() const noexcept { return *m_core; }
  // Shared with the connection's finds, which may outlive it by mistake.
  const std::shared_ptr<qx::inet::FtpCore>& SharedCore() const noexcept { return m_core; }

private:
  std::shared_ptr<qx::inet::FtpCore> m_core;
};

// A listing of one directory of an FTP connection, read whole by FindFile.
// Find-next semantics: after FindFile, each FindNextFile moves to the next
// entry and returns whether another follows; the entry's name and flags are
// then those of the entry it moved to.
class QX_EXPORT CFtpFileFind {
public:
  explicit CFtpFileFind(CFtpConnection* connection, DWORD_PTR context = 1);
  virtual ~CFtpFileFind();
  CFtpFileFind(const CFtpFileFind&) = delete;
  CFtpFileFind& operator=(const CFtpFileFind&) = delete;

  // Lists the entries that `name` names: a file or directory name, or a
  // pattern with "*" and "?" in its last part ("*.*" matches every name);
  // a leading directory part ("sub/*.txt", "/pub/x") lists that directory.
  // Null or empty: every entry of the current directory. FALSE with the last
  // error ERROR_NO_MORE_FILES when nothing matches. `flags`
  // (INTERNET_FLAG_RELOAD) is accepted: listings are never cached.
  virtual BOOL FindFile(const wchar_t* name = nullptr, DWORD flags = INTERNET_FLAG_RELOAD);
  virtual BOOL FindNextFile();
  // The current entry's name; empty before the first FindNextFile.
  virtual std::wstring GetFileName() const;
  // Whether the current entry has any attribute of `mask`.
  virtual BOOL MatchesMask(DWORD mask) const;
  virtual BOOL IsDirectory() const { return MatchesMask(FILE_ATTRIBUTE_DIRECTORY); }
  // Whether the current entry is "." or "..".
  virtual BOOL IsDots() const;
  virtual void Close();

private:
  const qx::inet::FtpEntry* Current() const;

  std::weak_ptr<qx::inet::FtpCore> m_core; // gone with the connection
  std::vector<qx::inet::FtpEntry> m_entries;
  long m_position = -1;
  bool m_searching = false;
};

// The server's last reply to a failed FTP command on this thread: its code
// (550, ...) and whole text. FALSE when there is none.
QX_EXPORT BOOL InternetGetLastResponseInfo(DWORD& error, std::wstring& text);
