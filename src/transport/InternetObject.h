#pragma once

// Owning pointers for the platform's internet objects: closed, then deleted.

#include <memory>

namespace qx::transport {

struct CloseAndDelete {
  template <class T> void operator()(T* object) const noexcept {
    try {
      object->Close();
    } catch (...) {
      // Closing is cleanup; the exchange's outcome is already settled.
    }
    delete object;
  }
};
template <class T> using InternetObject = std::unique_ptr<T, CloseAndDelete>;

} // namespace qx::transport
