// GET and POST of XML documents through temporary files (or, for an
// unchanged answer kept by the response cache, from memory).

#include "transport/TransportTempFile.h"
#include "transport/WebCommunicateImpl.h"

#include "hostlib/xmldoc/DocumentBytes.h"

#include <quorvex/platform/File.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <new>

using qx::transport::TransportTempFile;

// Status becomes RequestSucceeded on a load, RequestAccessDenied when the load reports access
// denied, and is left as the caller set it on any other failure.
bool WebCommunicateImpl::LoadCheckedResponse(QXXmlDocument*& response, const wchar_t* file,
                                             eRequestStatus& status) {
  bool accessDenied = false;
  if (LoadResponseDocument(response, file, accessDenied)) {
    status = RequestSucceeded;
    return true;
  }
  if (accessDenied) status = RequestAccessDenied;
  return false;
}

bool WebCommunicateImpl::LoadKeptResponse(QXXmlDocument*& response, const std::string& body,
                                          TransportTempFile& responseFile, eRequestStatus& status) {
  // When KeepSwitchSet is false the body is parsed from memory. A parse that fails falls through
  // to the file path below, while a validation failure or any exception ends with false.
  if (!TransportTempFile::KeepSwitchSet()) {
    try {
      std::unique_ptr<QXXmlDocument> loaded = NewResponseDocument();
      bool parseError = false;
      if (loaded && qx::xmldoc::LoadBytes(*loaded, body, parseError) && !parseError) {
        bool accessDenied = false;
        if (Validated(std::move(loaded), response, accessDenied)) {
          status = RequestSucceeded;
          return true;
        }
        if (accessDenied) status = RequestAccessDenied;
        return false;
      }
    } catch (...) {
      ReportCaughtFailure(true);
      return false;
    }
  }
  // A body fetched just now is in the file already; one the response cache
  // kept goes there now.
  const bool written = responseFile.Made();
  const wchar_t* file = responseFile.Path();
  try {
    if (!written) {
      CFile out(file, CFile::modeCreate | CFile::modeWrite);
      out.Write(body.data(), static_cast<UINT>(body.size()));
    }
  } catch (...) {
    ReportCaughtFailure(true);
    return false;
  }
  // Both paths meet here: the document is loaded from the response file, as a body that was never
  // kept would be.
  return LoadCheckedResponse(response, file, status);
}

bool WebCommunicateImpl::GetDocument(const wchar_t* query, QXXmlDocument*& response,
                                     const wchar_t* headers, eRequestStatus* status) {
  response = nullptr;
  eRequestStatus result = RequestFailed;
  TransportTempFile responseFile;
  // A body held in memory: a small one, or an unchanged one the response
  // cache serves.
  std::optional<std::string> kept;
  // FetchDocumentBody fills kept when the body is held in memory; the document then comes from it,
  // otherwise from the response file.
  bool ok = FetchDocumentBody(query, responseFile, headers, &result, kept);
  if (ok)
    ok = kept ? LoadKeptResponse(response, *kept, responseFile, result)
              : LoadCheckedResponse(response, responseFile.Path(), result);
  // KeptBodyWritten runs only after a successful load and gets either the file path or the kept
  // body, never both.
  ok = ok && KeptBodyWritten(response, kept ? nullptr : responseFile.Path(),
                             kept ? &*kept : nullptr, result);
  // The temporary file is discarded on every path before the status is reported.
  responseFile.Discard();
  if (status) *status = result;
  return ok;
}

bool WebCommunicateImpl::PostDocument(QXXmlDocument* request, QXXmlDocument*& response,
                                      const wchar_t* headers, eRequestStatus* status) {
  response = nullptr;
  eRequestStatus result = RequestFailed;
  TransportTempFile requestFile;
  TransportTempFile responseFile;
  bool saved = false;
  try {
    // A null request, or a save that fails or throws anything but bad_alloc, counts as unsaved, so
    // nothing is posted and status stays RequestFailed.
    saved = request && request->SaveFile(requestFile.Path());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    saved = false;
  }
  // Each step runs only if the one before succeeded, so the chain stops at the first failure.
  const bool ok = saved && PostTo(requestFile.Path(), {nullptr, &responseFile}, headers, &result) &&
                  LoadCheckedResponse(response, responseFile.Path(), result) &&
                  KeptBodyWritten(response, responseFile.Path(), nullptr, result);
  requestFile.Discard();
  responseFile.Discard();
  if (status) *status = result;
  return ok;
}
