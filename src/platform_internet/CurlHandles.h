/*
 * Wraps libcurl's easy, multi, share and URL handles, its header lists and the strings it
 * allocates in unique_ptr types. Each deleter calls the matching libcurl cleanup function.
 */
#pragma once

// Owning handles for libcurl's C objects.

#include <curl/curl.h>

#include <memory>

namespace qx::inet {

struct EasyDeleter {
  void operator()(CURL* h) const noexcept { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const noexcept { curl_multi_cleanup(h); }
};
struct ShareDeleter {
  void operator()(CURLSH* h) const noexcept { curl_share_cleanup(h); }
};
struct UrlDeleter {
  void operator()(CURLU* h) const noexcept { curl_url_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* h) const noexcept { curl_slist_free_all(h); }
};
// Strings that libcurl hands out, such as those from the URL API, go back through curl_free rather
// than free.
struct CurlStringDeleter {
  void operator()(char* p) const noexcept { curl_free(p); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// libcurl's process-wide set-up, done once before the first handle.
void EnsureCurlReady();

} // namespace qx::inet
