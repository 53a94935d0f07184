/*
 * Tells, from inside a catch block, whether the failure in flight is an Internet cancellation: it
 * rethrows the current exception and checks the code of the two failure types that carry one.
 */
#include "transport/Cancellation.h"

#include "transport/TransportFailure.h"

#include <quorvex/platform/Exceptions.h>
#include <quorvex/platform/WinTypes.h>

#include <exception>

namespace qx::transport {

bool IsCancellation() noexcept {
  const std::exception_ptr current = std::current_exception();
  // Outside a catch block there is no current exception, so the answer is false.
  if (!current) return false;
  try {
    std::rethrow_exception(current);
  } catch (const CodeFailure& failure) {
    return failure.code == ERROR_INTERNET_OPERATION_CANCELLED;
  } catch (const CInternetException& e) {
    return e.m_dwError == ERROR_INTERNET_OPERATION_CANCELLED;
  } catch (...) {
  }
  return false;
}

} // namespace qx::transport
