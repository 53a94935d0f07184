#pragma once

// The memory functions libcurl is given: what it frees is wiped first. Its
// buffers hold URLs, request heads and credentials in clear (a query with a
// password, a Basic login) that it frees without wiping.

#include <cstddef>

namespace qx::inet::curl_memory {

void Free(void* block);
void* Realloc(void* block, std::size_t size);

} // namespace qx::inet::curl_memory
