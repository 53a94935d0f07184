#pragma once

// Owning handles for the library's objects as the tests and the benchmarks
// hold them: the flat interface's, each closed by its own QXClose...
// function, and WebCommunicate, released.

#include <quorvex/flat/QXFlat.h>
#include <quorvex/transport/WebCommunicate.h>

#include <memory>

namespace qx::test {

struct CloseHandle {
  void operator()(CInternetSession* s) const { QXCloseSession(s); }
  void operator()(CHttpConnection* c) const { QXCloseHttpConnection(c); }
  void operator()(CHttpFile* r) const { QXCloseHttpFile(r); }
  void operator()(QXContent* c) const { QXCloseContent(c); }
  void operator()(CFtpConnection* c) const { QXCloseFtpConnection(c); }
  void operator()(CFtpFileFind* f) const { QXCloseFtpFileFind(f); }
  void operator()(WebCommunicate* w) const { w->Release(); }
};

using SessionHandle = std::unique_ptr<CInternetSession, CloseHandle>;
using ConnectionHandle = std::unique_ptr<CHttpConnection, CloseHandle>;
using RequestHandle = std::unique_ptr<CHttpFile, CloseHandle>;
using ContentHandle = std::unique_ptr<QXContent, CloseHandle>;
using FtpConnectionHandle = std::unique_ptr<CFtpConnection, CloseHandle>;
using FtpFindHandle = std::unique_ptr<CFtpFileFind, CloseHandle>;
using WebHandle = std::unique_ptr<WebCommunicate, CloseHandle>;

} // namespace qx::test
