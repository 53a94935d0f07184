#pragma once

// The tool's response check (a ResponseValidator): recognises the exception
// reports of map and feature services, and HTML pages that are well-formed
// XML, and files one report with their texts.

class QXXmlDocument;

namespace qxws {

bool IsServiceException(QXXmlDocument* document, bool& accessDenied);

} // namespace qxws
