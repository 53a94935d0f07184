#pragma once

// Setting an option on an easy handle, where a refusal is an internal error.

#include "InternetErrors.h"

#include <curl/curl.h>

namespace qx::inet {

template <class Value> void SetOption(CURL* easy, CURLoption option, Value value) {
  if (curl_easy_setopt(easy, option, value) != CURLE_OK)
    ThrowInternetError(ERROR_INTERNET_INTERNAL_ERROR);
}

} // namespace qx::inet
