// The flat FTP functions: argument checks and text conversion around one
// operation of CInternetSession, CFtpConnection or CFtpFileFind each.

#include <quorvex/flat/QXFlat.h>
#include <quorvex/platform/Ftp.h>
#include <quorvex/platform/LastError.h>
#include <quorvex/utility/Tovek.h>

#include "common/WipedText.h"
#include "flat/FlatGuard.h"
#include "frame/ErrorMessages.h"
#include "frame/ModuleErrors.h"
#include "platform_internet/InternetErrors.h"

#include <openssl/crypto.h>

#include <new>
#include <string>

namespace {

using qx::flat::Guarded;

constexpr int ReportLevel = 4;
constexpr DWORD_PTR FlatContext = 1;

void InvalidArgument() {
  SetModuleError(ReportLevel, 2, qx::msg::InvalidArgument, nullptr, nullptr);
}

// A platform operation returned failure: its code and text, as one report.
// For a refusal by the server (12003) the text carries the server's reply,
// which says what was refused.
void SystemFailure() {
  const DWORD code = GetLastError();
  if (code == ERROR_INTERNET_EXTENDED_ERROR) {
    try {
      DWORD reply = 0;
      std::wstring text;
      if (InternetGetLastResponseInfo(reply, text)) {
        qx::LastErrorCode = static_cast<int>(code);
        SetModuleError(ReportLevel, 1, qx::msg::SystemText, qx::inet::RefusalText(text).c_str(),
                       nullptr);
        return;
      }
    } catch (...) {
      // Filed below without the reply.
    }
  }
  SetSystemError(code);
}

// A BOOL result of the platform: true, or false with the failure filed.
bool Checked(BOOL result) {
  if (result) return true;
  SystemFailure();
  return false;
}

} // namespace

extern "C" {

CFtpConnection* QXGetFtpConnection(CInternetSession* session, const char* server,
                                   const char* userName, const char* password, uint16_t port) {
  return Guarded<CFtpConnection*>(nullptr, [&]() -> CFtpConnection* {
    const std::wstring wideServer = Tovek::StringToWString(server);
    const std::wstring wideUser = Tovek::StringToWString(userName);
    std::wstring widePassword = Tovek::StringToWString(password);
    const qx::WipeOnExit<wchar_t> wipe(widePassword);
    if (!session || !server || wideServer.empty()) {
      InvalidArgument();
      return nullptr;
    }
    // Without a user name the login is anonymous, on the default port.
    if (wideUser.empty())
      return session->GetFtpConnection(wideServer.c_str(), nullptr, nullptr,
                                       INTERNET_INVALID_PORT_NUMBER, FALSE);
    return session->GetFtpConnection(wideServer.c_str(), wideUser.c_str(), widePassword.c_str(),
                                     port, FALSE);
  });
}

void QXCloseFtpConnection(CFtpConnection* connection) {
  Guarded<int>(0, [&] {
    if (!connection) return 0;
    connection->Close();
    delete connection;
    return 0;
  });
}

CFtpFileFind* QXGetFtpFileFind(CFtpConnection* connection) {
  return Guarded<CFtpFileFind*>(nullptr, [&]() -> CFtpFileFind* {
    if (!connection) {
      InvalidArgument();
      return nullptr;
    }
    return new CFtpFileFind(connection, FlatContext);
  });
}

void QXCloseFtpFileFind(CFtpFileFind* find) {
  Guarded<int>(0, [&] {
    if (!find) return 0;
    find->Close();
    delete find;
    return 0;
  });
}

bool QXFindFtpFile(CFtpFileFind* find, const char* name) {
  return Guarded(false, [&] {
    const std::wstring wideName = Tovek::StringToWString(name);
    if (!find) {
      InvalidArgument();
      return false;
    }
    return Checked(find->FindFile(wideName.c_str(), INTERNET_FLAG_RELOAD));
  });
}

int QXFindNextFtpFile(CFtpFileFind* find) {
  return Guarded(0, [&] {
    if (!find) {
      InvalidArgument();
      return 0;
    }
    // The end of a listing is no error: nothing is filed.
    return find->FindNextFile();
  });
}

void QXGetFtpFileName(CFtpFileFind* find, char* buffer, int bufferSize) {
  // A buffer without room for even the terminator is left alone.
  if (!buffer || bufferSize < 1) return;
  buffer[0] = '\0';
  Guarded<int>(0, [&] {
    if (!find) return 0;
    const std::wstring name = find->GetFileName();
    Tovek::WStringToExistingString(buffer, static_cast<std::size_t>(bufferSize), name.c_str());
    return 0;
  });
}

int QXIsFtpDirectory(CFtpFileFind* find) {
  return Guarded(0, [&] {
    if (!find) {
      InvalidArgument();
      return 0;
    }
    return find->MatchesMask(FILE_ATTRIBUTE_DIRECTORY);
  });
}

int QXIsFtpDots(CFtpFileFind* find) {
  return Guarded(0, [&] {
    if (!find) {
      InvalidArgument();
      return 0;
    }
    return find->IsDots();
  });
}

bool QXGetFtpFile(CFtpConnection* connection, const char* remoteFile, const char* localFile,
                  int failIfExists, uint32_t attributes, uint32_t flags) {
  return Guarded(false, [&] {
    const std::wstring remote = Tovek::StringToWString(remoteFile);
    const std::wstring local = Tovek::StringToWString(localFile);
    if (!connection) {
      InvalidArgument();
      return false;
    }
    return Checked(connection->GetFile(remote.c_str(), local.c_str(), failIfExists, attributes,
                                       flags, FlatContext));
  });
}

bool QXPutFtpFile(CFtpConnection* connection, const char* localFile, const char* remoteFile,
                  uint32_t flags) {
  return Guarded(false, [&] {
    const std::wstring local = Tovek::StringToWString(localFile);
    const std::wstring remote = Tovek::StringToWString(remoteFile);
    if (!connection) {
      InvalidArgument();
      return false;
    }
    return Checked(connection->PutFile(local.c_str(), remote.c_str(), flags, FlatContext));
  });
}

bool QXGetCurrentFtpDirectory(CFtpConnection* connection, char* buffer, uint32_t* bufferSize) {
  return Guarded(false, [&] {
    // Without a buffer or its size there is nowhere to put the answer.
    if (!connection || !buffer || !bufferSize) {
      InvalidArgument();
      return false;
    }
    std::wstring directory;
    if (!Checked(connection->GetCurrentDirectory(directory))) return false;
    Tovek::WStringToExistingString(buffer, *bufferSize, directory.c_str());
    return true;
  });
}

bool QXSetCurrentFtpDirectory(CFtpConnection* connection, const char* directory) {
  return Guarded(false, [&] {
    const std::wstring wideDirectory = Tovek::StringToWString(directory);
    if (!connection || !directory || wideDirectory.empty()) {
      InvalidArgument();
      return false;
    }
    return Checked(connection->SetCurrentDirectory(wideDirectory.c_str()));
  });
}

} // extern "C"
