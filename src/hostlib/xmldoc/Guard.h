#pragma once

// No exception leaves the library: an operation that throws (memory running
// out) fails instead.

namespace qx::xmldoc {

template <class Operation> bool Guard(Operation&& operation) noexcept {
  try {
    return operation();
  } catch (...) {
    return false;
  }
}

} // namespace qx::xmldoc
