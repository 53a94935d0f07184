#ifndef QUORVEX_FLAT_QXFLAT_H
#define QUORVEX_FLAT_QXFLAT_H

/* The flat interface: plain functions over internet sessions, HTTP
   connections and requests, response content and FTP, for hosts written in C
   or in any language with a C foreign-function interface.

   Handles are opaque pointers. Each is made by the function that returns it
   and released by the matching close function; the host owns it in between.
   What was made from a handle (a connection from a session, a request or find
   from a connection, content from a request) is closed before that handle.

   Texts passed in are NUL-terminated UTF-8; an optional text may be null or
   empty. Texts passed out are written into the host's buffer, cut to its size
   and terminated unless a function says otherwise.

   No function lets a failure escape: it returns null, false or 0 and files a
   report, which the host reads with QXGetErrorCode and QXGetErrorMessage
   (the list is cleared through the library's ClearErrors). A null handle
   files "Invalid argument passed to DLL function." (code 2) unless a function
   says it fails silently. */

#include <quorvex/Export.h>

#include <stdint.h>

#ifdef __cplusplus
class CInternetSession;
class CHttpConnection;
class CHttpFile;
class CFtpConnection;
class CFtpFileFind;
extern "C" {
#else
#include <stdbool.h>
typedef struct CInternetSession CInternetSession;
typedef struct CHttpConnection CHttpConnection;
typedef struct CHttpFile CHttpFile;
typedef struct CFtpConnection CFtpConnection;
typedef struct CFtpFileFind CFtpFileFind;
#endif

/* A response body read into memory by QXGetContent. */
typedef struct QXContent QXContent;

/* Verbs of QXOpenRequest and QXOpenRequestFull. */
enum QXHttpVerb {
  QXVerbPost = 0,
  QXVerbGet = 1,
  QXVerbHead = 2,
  QXVerbPut = 3,
  QXVerbLink = 4,
  QXVerbDelete = 5,
  QXVerbUnlink = 6
};

/* --- sessions ------------------------------------------------------------ */

/* A session with the system's proxy settings (the standard proxy variables);
   an empty agent text sends no agent name. Null when no session can be
   opened. */
QX_EXPORT CInternetSession* QXCreateSession(const char* agent);

/* accessType: 0 preconfigured, 1 direct, 3 through proxyName (host:port),
   bypassing the hosts of proxyBypass ("<local>" for dotless names and
   loopback, "*" patterns). */
QX_EXPORT CInternetSession* QXCreateSessionFull(const char* agent, uintptr_t context,
                                                uint32_t accessType, const char* proxyName,
                                                const char* proxyBypass, uint32_t flags);

/* Closes and frees the session; null does nothing. */
QX_EXPORT void QXCloseSession(CInternetSession* session);

/* Time-outs in milliseconds; a value of 0 leaves that time-out as it is.
   Connect, then send, then receive; the first refusal ends the call. A null
   session fails with code 2. */
QX_EXPORT bool QXSetSessionTimeout(CInternetSession* session, int connectTimeout, int sendTimeout,
                                   int receiveTimeout);

/* --- HTTP connections and requests ---------------------------------------- */

/* Null for a null session, with nothing filed. */
QX_EXPORT CHttpConnection* QXGetHttpConnection(CInternetSession* session, const char* server,
                                               uint16_t port);
QX_EXPORT void QXCloseHttpConnection(CHttpConnection* connection);

/* Null for a null connection, with nothing filed. */
QX_EXPORT CHttpFile* QXOpenRequest(CHttpConnection* connection, int verb, const char* objectName);
QX_EXPORT CHttpFile* QXOpenRequestFull(CHttpConnection* connection, int verb,
                                       const char* objectName, const char* referrer,
                                       uintptr_t context, const char* version, uint32_t flags);

/* Sends the request with optional header text and body. headersLength is
   in bytes (0 or 0xFFFFFFFF: up to the terminator). optional holds
   optionalLength bytes of body; body bytes that begin with two zero bytes
   count as no body. With handleAuthentication nonzero, a 401 or 407 asks
   the host's prompt handler (QXSetPromptHandler) for credentials and sends
   again until the server answers 200 (true), another status (false, code
   12015), or the prompt is cancelled (false, code 1223). */
QX_EXPORT bool QXSendRequest(CHttpFile* request, const char* headers, uint32_t headersLength,
                             void* optional, uint32_t optionalLength, int handleAuthentication);
QX_EXPORT bool QXSendSimpleRequest(CHttpFile* request, int handleAuthentication);

/* The response header of infoLevel as 8-bit text. *bufferLength holds the
   buffer's size in bytes; on success it becomes the text's length without
   its terminator. A buffer too small fails with code 122 and *bufferLength
   set to the bytes needed, terminator included. A null request or a null
   bufferLength fails with code 2. */
QX_EXPORT bool QXQueryInfo(CHttpFile* request, uint32_t infoLevel, void* buffer,
                           uint32_t* bufferLength);

/* False for a null request, with nothing filed. statusCode may be null; it
   is written only on success. */
QX_EXPORT bool QXQueryInfoStatusCode(CHttpFile* request, uint32_t* statusCode);

/* Asks the host's prompt handler about error (12014 credentials, 12044,
   12045, 12037, 12038 certificates); returns 12032 to send again or the
   handler's refusal. Returns error unchanged for a null request. */
QX_EXPORT uint32_t QXErrorDlg(CHttpFile* request, uint32_t error);

QX_EXPORT void QXCloseHttpFile(CHttpFile* request);

/* Splits a URL. Each output whose pointer is not null is written (texts only
   with a size other than 0). serviceType is the AFX_INET_SERVICE_ value of the
   scheme (1 FTP, 3 HTTP, ...). */
QX_EXPORT bool QXParseURL(const char* url, uint32_t* serviceType, char* server, uint32_t serverSize,
                          char* objectName, uint32_t objectSize, uint16_t* port);

/* --- errors --------------------------------------------------------------- */

/* The code of the last system or platform failure. */
QX_EXPORT uint32_t QXGetErrorCode(void);

/* Every report of the error list, joined without separators; "" when there
   is none. Valid until the next call; the list is not cleared. */
QX_EXPORT const char* QXGetErrorMessage(void);

/* Empties the error list and sets the last code to 0, so that the next
   report holds only what fails after this call. */
QX_EXPORT void QXClearErrors(void);

/* --- response content ----------------------------------------------------- */

/* Reads the whole body in blocks of 2048 bytes (every block but the last
   is whole, however the body travelled). A zero byte ends what its block
   contributes; the next block counts again. Use QXGetContentToFile for
   binary bodies. An empty body gives empty content, not null. */
QX_EXPORT QXContent* QXGetContent(CHttpFile* request);

/* The text, valid until QXCloseContent. */
QX_EXPORT const char* QXGetContentString(QXContent* content);
QX_EXPORT uint32_t QXGetContentLen(QXContent* content);

/* Copies as strncpy does: at most size bytes, the rest zero-filled, and no
   terminator when the text has size bytes or more. A null buffer with a size
   above 0 fails with code 2. */
QX_EXPORT bool QXGetContentBuffer(QXContent* content, char* buffer, unsigned int size);

/* Creates or replaces the file with the text, without terminator. */
QX_EXPORT bool QXSaveContent(QXContent* content, const char* path);
QX_EXPORT void QXCloseContent(QXContent* content);

/* Creates or replaces the file with the body, byte for byte. On failure the
   part written so far stays on disk. */
QX_EXPORT bool QXGetContentToFile(CHttpFile* request, const char* path);

/* The Content-Type header, with the buffer rules of QXQueryInfo. */
QX_EXPORT bool QXGetContentType(CHttpFile* request, void* buffer, uint32_t* bufferLength);

/* The request's URL, cut to size and terminated; a null buffer or a size of
   0 fails with code 2. */
QX_EXPORT bool QXGetFileURL(CHttpFile* request, char* buffer, unsigned int size);

/* --- FTP ------------------------------------------------------------------ */

/* Logs in when the connection is made (active mode: the server connects back
   for each transfer). An empty or null user name logs in anonymously on the
   default port 21, ignoring port and password (to log in anonymously on
   another port, give the user name "anonymous" and an e-mail address as the
   password). Null for a null session or an
   empty server (code 2) and when the login fails (12014 wrong password, 12029
   no server, ...). FTP never goes through a proxy. */
QX_EXPORT CFtpConnection* QXGetFtpConnection(CInternetSession* session, const char* server,
                                             const char* userName, const char* password,
                                             uint16_t port);
/* Logs out, closes and frees the connection; null does nothing. Close its
   finds first (a find left open can no longer list: QXFindFtpFile fails with
   code 6). */
QX_EXPORT void QXCloseFtpConnection(CFtpConnection* connection);

/* A listing: QXFindFtpFile with a name or pattern ("*" and "?" in its last
   part, "*.*" for every name; a leading directory part lists that directory;
   null or "" lists the current directory), then QXFindNextFtpFile until it
   returns 0; after each call the name and flags describe the entry it moved
   to, and the call that returns 0 has moved to the last one. Nothing
   matching fails with code 18. */
QX_EXPORT CFtpFileFind* QXGetFtpFileFind(CFtpConnection* connection);
QX_EXPORT void QXCloseFtpFileFind(CFtpFileFind* find);
QX_EXPORT bool QXFindFtpFile(CFtpFileFind* find, const char* name);
/* 0 past the end, with nothing filed. */
QX_EXPORT int QXFindNextFtpFile(CFtpFileFind* find);
/* Terminates the buffer first; a null handle leaves it empty, with nothing
   filed. A null buffer or a size below 1 is left alone. */
QX_EXPORT void QXGetFtpFileName(CFtpFileFind* find, char* buffer, int bufferSize);
QX_EXPORT int QXIsFtpDirectory(CFtpFileFind* find);
/* Whether the entry is "." or "..". */
QX_EXPORT int QXIsFtpDots(CFtpFileFind* find);

/* Downloads remoteFile (relative to the current directory, or absolute) to
   localFile; with failIfExists nonzero an existing local file is kept and the
   call fails (code 80). Otherwise an existing file is replaced only once the
   whole file has arrived: a failed download leaves it as it was. attributes
   FILE_ATTRIBUTE_READONLY (1) makes the new file read-only; flags 1
   transfers as text, 2 (or 0) byte for byte. Both directions stream: memory
   does not grow with the file. */
QX_EXPORT bool QXGetFtpFile(CFtpConnection* connection, const char* remoteFile,
                            const char* localFile, int failIfExists, uint32_t attributes,
                            uint32_t flags);
QX_EXPORT bool QXPutFtpFile(CFtpConnection* connection, const char* localFile,
                            const char* remoteFile, uint32_t flags);

/* The absolute current directory, cut to *bufferSize bytes and terminated.
   *bufferSize is read, never written; a null buffer or size pointer fails
   with code 2. */
QX_EXPORT bool QXGetCurrentFtpDirectory(CFtpConnection* connection, char* buffer,
                                        uint32_t* bufferSize);
/* Relative, absolute or ".."; the server resolves it. A directory the server
   refuses fails with code 12003, filed with the server's own reply ("550
   ..."). A null or empty directory fails with code 2. */
QX_EXPORT bool QXSetCurrentFtpDirectory(CFtpConnection* connection, const char* directory);

#ifdef __cplusplus
}
#endif

#endif
