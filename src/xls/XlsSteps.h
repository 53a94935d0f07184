#pragma once

// How a step of a location-service operation fails: a thrown StepFailed
// ends the operation with false and reports nothing.

#include <memory>

class QXXmlNode;

namespace qx::xls {

struct StepFailed {};

[[noreturn]] inline void Fail() {
  throw StepFailed{};
}

inline void Require(bool condition) {
  if (!condition) Fail();
}

using NodePtr = std::unique_ptr<QXXmlNode>;

// Hands `node` to the caller through `out`, or deletes it when `out` is null.
inline void HandOver(NodePtr node, QXXmlNode** out) {
  if (out) *out = node.release();
}

} // namespace qx::xls
