#pragma once

// The channel to one web-service URL: GET with a query or POST of a file,
// with the caller's header text, the credential and certificate prompts, a
// status check, and the response body streamed into a file or checked as an
// XML document.

#include <quorvex/Export.h>
#include <quorvex/platform/WinTypes.h>
#include <quorvex/transport/WebTimeouts.h>

#include <string>

class CInternetSession;
class CHttpFile;
class QXXmlDocument;
class WebProxySettings;

// Says whether a parsed response document is a service exception (true),
// and sets `accessDenied` when that exception means access was refused. The
// check reports the exception itself.
using ResponseValidator = bool (*)(QXXmlDocument* document, bool& accessDenied);

class QX_EXPORT WebCommunicate {
public:
  enum eRequestStatus {
    RequestSucceeded = 0,    // the exchange completed with status 200
    RequestCanceled = 1,     // credentials dismissed, the server still asks for them
    RequestAccessDenied = 2, // credentials dismissed without a challenge, or refused
    RequestFailed = 3        // every other failure
  };

  // A channel to `url` over `session` (the caller's, which must outlive the
  // object) or, when `session` is null, over a session of its own with the
  // preconfigured proxy settings. Null when the URL cannot be parsed or the
  // session cannot be set up; with `reportErrors` that failure is reported.
  static WebCommunicate* Create(const wchar_t* url, CInternetSession* session, bool reportErrors);
  // Sends an opened request, its body read from `requestFile` when that is
  // not null; certificate and credential problems go to the prompt handler
  // and the request is sent again when it says so. False with the internet
  // or file error, or the prompt's answer, in `error`.
  static bool SendRequest(CHttpFile* file, const wchar_t* requestFile, DWORD& error);
  // Reports the system text of `code` as a server access failure of `url`.
  // Nothing is reported when the code has no text.
  static void SetInternetError(DWORD code, const wchar_t* url);
  // The whole content of a response file as text; on failure false, with the
  // file error's text in `text`.
  static bool GetResponseContents(const wchar_t* file, std::wstring& text);

  virtual ~WebCommunicate() = default;
  // Deletes the object.
  virtual void Release() = 0;
  virtual const wchar_t* GetURL() = 0;
  // The check run on every parsed response document; null removes it.
  virtual void SetResponseValidator(ResponseValidator check) = 0;
  // Sets `defaults` with each member of `overrides` that is greater than 0
  // put in its place.
  virtual bool ApplyTimeouts(const WebTimeouts& defaults, const WebTimeouts& overrides) = 0;
  // Sets each time-out greater than 0 on the session; false at the first one
  // the session refuses (those before it stay set) or without a session.
  virtual bool SetTimeouts(const WebTimeouts& timeouts) = 0;
  // The proxy settings of a session of the object's own; false and null over
  // a caller's session.
  virtual bool GetProxySettings(WebProxySettings*& proxy) = 0;
  // GET of the URL's path with `query` (starting with "?") appended; the
  // response must be an XML document, which the caller then owns.
  virtual bool GetDocument(const wchar_t* query, QXXmlDocument*& response, const wchar_t* headers,
                           eRequestStatus* status) = 0;
  // GET of the URL's path with `query` appended, the body written to
  // `responseFile` (discarded when null).
  virtual bool GetToFile(const wchar_t* query, const wchar_t* responseFile, const wchar_t* headers,
                         eRequestStatus* status) = 0;
  // POST of `request`; the response must be an XML document, which the caller
  // then owns.
  virtual bool PostDocument(QXXmlDocument* request, QXXmlDocument*& response,
                            const wchar_t* headers, eRequestStatus* status) = 0;
  // POST of the bytes of `requestFile` (a GET when it is null), the body
  // written to `responseFile` (discarded when null).
  virtual bool PostFile(const wchar_t* requestFile, const wchar_t* responseFile,
                        const wchar_t* headers, eRequestStatus* status) = 0;
  // The Content-Type of the last response; empty when it had none.
  virtual const wchar_t* GetContentType() = 0;
  virtual bool GetReportErrors() = 0;
  virtual void SetReportErrors(bool report) = 0;
  // The text of the last failure that carried one, or the last response body
  // that was not an XML document.
  virtual const wchar_t* GetLastErrorText() = 0;
};

// Has every GetDocument and PostDocument of `channel` that succeeds also
// write the response body, as it arrived (after any content coding the
// session undid), to `file`, replacing it the way GetToFile does; the
// document check runs as before, and nothing is written when it fails. A
// file that cannot be written fails the call with its report. Null `file`
// stops it. False for a null channel. Added in 0.2.0.
QX_EXPORT bool QXKeepResponseBody(WebCommunicate* channel, const wchar_t* file);
