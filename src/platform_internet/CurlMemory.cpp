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

// Never hands part of a block back to the allocator unwiped: a block that
// still holds `size` (and is not mostly spare) is kept as it is, and Free
// wipes all of it later; any other moves, wiping the old block as it goes.
void* Realloc(void* block, std::size_t size) {
  if (!block) return std::malloc(size);
  if (const std::size_t usable = malloc_usable_size(block);
      size > 0 && size <= usable && size >= usable / 2)
    return block;
  void* moved = std::malloc(size > 0 ? size : 1);
  if (!moved) return nullptr;
  std::memcpy(moved, block, std::min(size, malloc_usable_size(block)));
  Free(block);
  return moved;
}

} // namespace qx::inet::curl_memory
