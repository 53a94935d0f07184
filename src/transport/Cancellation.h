#pragma once

// An exchange that the host's progress handler cancelled.

namespace qx::transport {

// Called inside a catch block: whether the failure being handled is the
// cancellation of the exchange (ERROR_INTERNET_OPERATION_CANCELLED).
bool IsCancellation() noexcept;

} // namespace qx::transport
