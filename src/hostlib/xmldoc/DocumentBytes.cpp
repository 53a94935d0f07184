/*
 * Forwards in-memory loading to the implementation class; a document of any other dynamic type
 * fails.
 */
#include "DocumentBytes.h"

#include "QXXmlDocumentImpl.h"

namespace qx::xmldoc {

bool LoadBytes(QXXmlDocument& document, std::string_view bytes, bool& parseError) {
  parseError = false;
  auto* impl = dynamic_cast<QXXmlDocumentImpl*>(&document);
  return impl && impl->LoadBytes(bytes, parseError);
}

} // namespace qx::xmldoc
