#pragma once

// Owning handles for the flat interface's objects, as the tests and the
// benchmarks hold them: each is closed by its own QXClose... function.

#include <quorvex/flat/QXFlat.h>

#include <memory>

namespace qx::test {

struct FlatClose {
  void operator()(CInternetSession* s) const { QXCloseSession(s); }
  void operator()(CHttpConnection* c) const { QXCloseHttpConnection(c); }
  void operator()(CHttpFile* r) const { QXCloseHttpFile(r); }
  void operator()(QXContent* c) const { QXCloseContent(c); }
  void operator()(CFtpConnection* c) const { QXCloseFtpConnection(c); }
  void operator()(CFtpFileFind* f) const { QXCloseFtpFileFind(f); }
};

using SessionHandle = std::unique_ptr<CInternetSession, FlatClose>;
using ConnectionHandle = std::unique_ptr<CHttpConnection, FlatClose>;
using RequestHandle = std::unique_ptr<CHttpFile, FlatClose>;
using ContentHandle = std::unique_ptr<QXContent, FlatClose>;
using FtpConnectionHandle = std::unique_ptr<CFtpConnection, FlatClose>;
using FtpFindHandle = std::unique_ptr<CFtpFileFind, FlatClose>;

} // namespace qx::test
