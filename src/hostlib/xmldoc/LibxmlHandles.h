/*
 * Deleters that call the matching libxml2 free function, used as unique_ptr aliases so each object
 * is released when its handle ends, plus casts between libxml2's unsigned xmlChar text and plain
 * char text.
 */
#pragma once

// Owning handles for the libxml2 objects this library creates.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <memory>

namespace qx::xmldoc {

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct NsFree {
  void operator()(xmlNs* ns) const { xmlFreeNs(ns); }
};
struct ParserCtxtFree {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct XPathContextFree {
  void operator()(xmlXPathContext* ctxt) const { xmlXPathFreeContext(ctxt); }
};
struct XPathObjectFree {
  void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
struct XmlCharFree {
  // For text that libxml2 allocates for its caller, such as the result of xmlNodeGetContent.
  void operator()(xmlChar* text) const { xmlFree(text); }
};
struct BufferFree {
  void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};

using DocPtr = std::unique_ptr<xmlDoc, DocFree>;
using NsPtr = std::unique_ptr<xmlNs, NsFree>;
using ParserCtxtPtr = std::unique_ptr<xmlParserCtxt, ParserCtxtFree>;
using XPathContextPtr = std::unique_ptr<xmlXPathContext, XPathContextFree>;
using XPathObjectPtr = std::unique_ptr<xmlXPathObject, XPathObjectFree>;
using XmlCharPtr = std::unique_ptr<xmlChar, XmlCharFree>;
using BufferPtr = std::unique_ptr<xmlBuffer, BufferFree>;

// Reinterprets the pointer only: nothing is copied, so the result lives only as long as its
// source.
inline const xmlChar* X(const char* text) {
  return reinterpret_cast<const xmlChar*>(text);
}
inline const char* C(const xmlChar* text) {
  return reinterpret_cast<const char*>(text);
}

} // namespace qx::xmldoc
