#include "CurlMemory.h"

#include <malloc.h>
#include <string.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qx::inet::curl_memory {

void Free(void* block) {
  if (!block) return;
  explicit_bzero(block, malloc_usable_size(block));
  std::free(block);
}

// Always moves, so that the old block is wiped as it goes.
void* Realloc(void* block, std::size_t size) {
  if (!block) return std::malloc(size);
  void* moved = std::malloc(size > 0 ? size : 1);
  if (!moved) return nullptr;
  std::memcpy(moved, block, std::min(size, malloc_usable_size(block)));
  Free(block);
  return moved;
}

} // namespace qx::inet::curl_memory
