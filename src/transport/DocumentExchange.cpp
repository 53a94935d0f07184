// GET and POST of XML documents through temporary files.

#include "transport/TransportTempFile.h"
#include "transport/WebCommunicateImpl.h"

#include <quorvex/xmldoc/QXXmlDocument.h>

#include <new>

using qx::transport::TransportTempFile;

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

bool WebCommunicateImpl::GetDocument(const wchar_t* query, QXXmlDocument*& response,
                                     const wchar_t* headers, eRequestStatus* status) {
  response = nullptr;
  eRequestStatus result = RequestFailed;
  TransportTempFile responseFile;
  const bool ok = FetchDocumentBody(query, responseFile.Path(), headers, &result) &&
                  LoadCheckedResponse(response, responseFile.Path(), result);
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
    saved = request && request->SaveFile(requestFile.Path());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    saved = false;
  }
  const bool ok = saved &&
                  PostTo(requestFile.Path(), responseFile.Path(), headers, &result,
                         ResponseTarget::OwnTemporaryFile) &&
                  LoadCheckedResponse(response, responseFile.Path(), result);
  requestFile.Discard();
  responseFile.Discard();
  if (status) *status = result;
  return ok;
}
