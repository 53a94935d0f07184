/*
 * Copies a result and its terminating null into the caller's buffer, or reports the size needed
 * when the buffer is null.
 */
#include "servers/Encryptor.h"

#include <cstring>

bool qx::DeliverText(const std::string& result, char* output, std::size_t* outputLength) {
  const std::size_t needed = result.size() + 1;
  if (!output) {
    *outputLength = needed;
    return true;
  }
  if (needed > *outputLength) return false;
  std::memcpy(output, result.c_str(), needed);
  return true;
}
