#pragma once

// The library's ready-made response check, for WebCommunicate's
// SetResponseValidator:
//
//   channel->SetResponseValidator(QXServiceExceptionCheck);
//
// It refuses the exception reports of map and feature services (a
// ServiceExceptionReport of WMS 1.1.1 or 1.3.0, an ExceptionReport of OWS
// 1.0, 1.1 or 2.0 as WFS 1.1 and 2.0 send them, with or without a namespace)
// with one code-12 report: "The server returned a service exception rather
// than the requested format.\n^0\n", ^0 holding one line per exception,
// "code (locator): text". An exception whose code is AccessDenied,
// AccessForbidden, Forbidden or NotAuthorized (in any case) sets
// `accessDenied`, which the request status turns into RequestAccessDenied.
//
// An HTML page that happens to be well-formed XML is refused as well, with
// the transport's code-5 report and the page's text as ^0. Every other
// document passes. The reports are filed whatever the channel's report flag
// says. Like the transport, the check lets only memory exhaustion
// (std::bad_alloc) reach its caller.

#include <quorvex/Export.h>

class QXXmlDocument;

QX_EXPORT bool QXServiceExceptionCheck(QXXmlDocument* document, bool& accessDenied);
