// QXKeepResponseBody: a checked document's body also written, as it arrived,
// to the caller's file.

#include "transport/ResponsePartFile.h"
#include "transport/WebCommunicateImpl.h"

#include <quorvex/platform/File.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <array>
#include <optional>

// Does nothing when QXKeepResponseBody has set no file. Otherwise it writes the body from memory
// or, when none is given, copies `file` across in 64 KiB blocks. When ResponsePartFile::CanReplace
// accepts the target, the bytes go to the part's Path(), and Commit() runs only after the file is
// closed. Any exception is reported, the response is deleted and nulled, the status becomes
// RequestFailed, and the result is false.
bool WebCommunicateImpl::KeptBodyWritten(QXXmlDocument*& response, const wchar_t* file,
                                         const std::string* body, eRequestStatus& status) {
  if (m_keptBodyFile.empty()) return true;
  try {
    const wchar_t* target = m_keptBodyFile.c_str();
    std::optional<qx::transport::ResponsePartFile> part;
    if (qx::transport::ResponsePartFile::CanReplace(target)) part.emplace(target);
    {
      CFile out(part ? part->Path() : target,
                CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
      if (body) {
        out.Write(body->data(), static_cast<UINT>(body->size()));
      } else {
        CFile in(file, CFile::modeRead | CFile::shareDenyWrite);
        std::array<char, 65536> block{};
        for (UINT count; (count = in.Read(block.data(), block.size())) != 0;)
          out.Write(block.data(), count);
      }
      out.Close();
    }
    if (part) part->Commit();
    return true;
  } catch (...) {
    ReportCaughtFailure(false);
  }
  delete response;
  response = nullptr;
  status = RequestFailed;
  return false;
}

// A null `file` stores an empty path, which turns keeping off. The result is false when the
// channel is not a WebCommunicateImpl.
bool QXKeepResponseBody(WebCommunicate* channel, const wchar_t* file) {
  try {
    auto* impl = dynamic_cast<WebCommunicateImpl*>(channel);
    if (!impl) return false;
    impl->m_keptBodyFile = file ? file : L"";
    return true;
  } catch (...) {
    return false;
  }
}
