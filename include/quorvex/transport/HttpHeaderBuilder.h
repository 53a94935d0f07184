#pragma once

// Collects extra HTTP request headers and renders them as one header text:
// an optional "Content-Type: " line first, then one "name: value" line per
// header in ascending name order (UTF-16 code units, case-sensitive), each
// line ended by CR LF.
//
// Null texts are refused and leave the builder unchanged, as are texts that
// would break the header text apart: a CR or LF anywhere, and an empty name
// or one holding a colon.

#include <quorvex/Export.h>

class QX_EXPORT HttpHeaderBuilder {
public:
  // A new empty builder, or null.
  static HttpHeaderBuilder* Create();
  // Deletes the builder, if any, and sets the pointer to null.
  static void Destroy(HttpHeaderBuilder*& builder);

  virtual ~HttpHeaderBuilder();
  // An empty text removes the Content-Type line.
  virtual void SetContentType(const wchar_t* contentType) = 0;
  virtual const wchar_t* GetContentType() = 0;
  // True when stored; a header of that name already there is kept unless
  // `replace` is set.
  virtual bool AddHeader(const wchar_t* name, const wchar_t* value, bool replace) = 0;
  virtual bool HasHeader(const wchar_t* name) = 0;
  // The value, or an empty text; valid until the builder next changes.
  virtual const wchar_t* GetHeader(const wchar_t* name) = 0;
  // The number of headers, the content type not counted.
  virtual unsigned int GetHeaderCount() = 0;
  // The header text; valid until the next call or the builder's destruction.
  virtual const wchar_t* GetHeaders() = 0;
};
