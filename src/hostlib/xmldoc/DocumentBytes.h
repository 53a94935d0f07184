#pragma once

// Loading a document from memory, for the other libraries of this package
// (a response kept in memory need not pass through a file). Not installed:
// hosts load documents with QXXmlDocument::LoadFile.

#include <quorvex/Export.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <string_view>

namespace qx::xmldoc {

// LoadFile's contract for `bytes` instead of a file: false, with the
// document as it was, when `document` was not made by QXXmlDocument::Create.
QX_EXPORT bool LoadBytes(QXXmlDocument& document, std::string_view bytes, bool& parseError);

} // namespace qx::xmldoc
