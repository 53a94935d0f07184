/*
 * The concrete builder behind HttpHeaderBuilder keeps every value in its own strings, and the
 * pointers its getters return point into those strings.
 */
#pragma once

#include <quorvex/Utf16Order.h>
#include <quorvex/transport/HttpHeaderBuilder.h>

#include <map>
#include <string>

class HttpHeaderBuilderImpl : public HttpHeaderBuilder {
public:
  void SetContentType(const wchar_t* contentType) override;
  const wchar_t* GetContentType() override { return contentType_.c_str(); }
  bool AddHeader(const wchar_t* name, const wchar_t* value, bool replace) override;
  bool HasHeader(const wchar_t* name) override;
  const wchar_t* GetHeader(const wchar_t* name) override;
  unsigned int GetHeaderCount() override { return static_cast<unsigned int>(headers_.size()); }
  const wchar_t* GetHeaders() override;

private:
  std::wstring contentType_;
  std::map<std::wstring, std::wstring, qx::Utf16Less> headers_;
  /* Holds the last text that GetHeaders built, so the pointer it returned stays valid until the
     next call. */
  std::wstring headerText_;
};
