#pragma once

// Makes every operator new of this thread throw std::bad_alloc for the
// object's lifetime. The test program replaces the global operator new, so
// the library's code (and the shared host libraries it calls) meet real
// memory exhaustion.
class FailingAllocation {
public:
  FailingAllocation();
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
};
