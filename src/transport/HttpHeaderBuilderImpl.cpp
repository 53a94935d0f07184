/*
 * Keeps one content type and a map of named headers, and renders them as header text with each
 * line ending in CRLF. Names and values that could break that text are refused as they come in.
 * GetHeaders rebuilds the text on each call into a string the builder owns. Create may return
 * null, since it uses nothrow new. Destroy deletes the builder and nulls the caller's pointer.
 */
#include "transport/HttpHeaderBuilderImpl.h"

#include <cwchar>
#include <new>

namespace {

constexpr const wchar_t* ContentTypeLine = L"Content-Type: ";
constexpr const wchar_t* NameSeparator = L": ";
constexpr const wchar_t* LineEnd = L"\r\n";

// A CR or LF would end the line early and let the rest pass as a header of
// its own.
bool IsSingleLine(const wchar_t* text) {
  return !std::wcspbrk(text, L"\r\n");
}

bool IsAcceptableValue(const wchar_t* value) {
  return value && IsSingleLine(value);
}

// The name may not be empty and may not hold a colon, because the colon is what splits a rendered
// line into name and value.
bool IsAcceptableName(const wchar_t* name) {
  return name && *name && IsSingleLine(name) && !std::wcschr(name, L':');
}

} // namespace

HttpHeaderBuilder::~HttpHeaderBuilder() = default;

HttpHeaderBuilder* HttpHeaderBuilder::Create() {
  return new (std::nothrow) HttpHeaderBuilderImpl;
}

void HttpHeaderBuilder::Destroy(HttpHeaderBuilder*& builder) {
  delete builder;
  builder = nullptr;
}

void HttpHeaderBuilderImpl::SetContentType(const wchar_t* contentType) {
  // An unacceptable value is ignored without notice. If storing the new value throws, the previous
  // content type is kept.
  if (!IsAcceptableValue(contentType)) return;
  try {
    contentType_ = contentType;
  } catch (...) {
  }
}

// Returns false for a bad name or value, for a name already present when `replace` is false, or
// when storing throws. Names that are equal under qx::Utf16Less count as the same header.
bool HttpHeaderBuilderImpl::AddHeader(const wchar_t* name, const wchar_t* value, bool replace) {
  if (!IsAcceptableName(name) || !IsAcceptableValue(value)) return false;
  try {
    const auto found = headers_.find(name);
    if (found != headers_.end()) {
      if (!replace) return false;
      found->second = value;
      return true;
    }
    headers_.emplace(name, value);
    return true;
  } catch (...) {
    return false;
  }
}

bool HttpHeaderBuilderImpl::HasHeader(const wchar_t* name) {
  return name && headers_.find(name) != headers_.end();
}

const wchar_t* HttpHeaderBuilderImpl::GetHeader(const wchar_t* name) {
  // A null or unknown name yields an empty string, never null.
  if (!name) return L"";
  const auto found = headers_.find(name);
  return found != headers_.end() ? found->second.c_str() : L"";
}

const wchar_t* HttpHeaderBuilderImpl::GetHeaders() {
  // Content-Type goes first, then the headers in map order. If allocation fails, the text is
  // cleared, so the caller gets an empty list rather than a partial one.
  try {
    headerText_.clear();
    if (!contentType_.empty()) {
      headerText_ += ContentTypeLine;
      headerText_ += contentType_;
      headerText_ += LineEnd;
    }
    for (const auto& [name, value] : headers_) {
      headerText_ += name;
      headerText_ += NameSeparator;
      headerText_ += value;
      headerText_ += LineEnd;
    }
  } catch (...) {
    headerText_.clear();
  }
  return headerText_.c_str();
}
