/*
 * Replaces the global operator new and delete with malloc and free, and makes new throw
 * std::bad_alloc on a thread while a FailingAllocation lives there; the flag is thread_local, so
 * other threads allocate as usual.
 */
#include "FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool failing = false;
} // namespace

FailingAllocation::FailingAllocation() {
  failing = true;
}
FailingAllocation::~FailingAllocation() {
  failing = false;
}

void* operator new(std::size_t size) {
  if (failing) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
