/*
 * Defines the module-wide error state and registry location declared in ModuleErrors.h.
 */
#include "frame/ModuleErrors.h"

namespace qx {

const GUID ModuleErrorSource = {
    0xB8B77C54, 0xDBCB, 0x423E, {0x94, 0xED, 0x9B, 0x79, 0xD8, 0xBA, 0xAB, 0xAE}};

std::atomic<int> LastErrorCode{0};
std::wstring ErrorMessageText;
std::string ErrorMessageTextA;
HKEY HostRegistryRoot = nullptr;
std::wstring HostRegistrySubkey;

// Leaves LastErrorCode and the message texts untouched.
void ResetHostRegistryForTests() {
  HostRegistryRoot = nullptr;
  HostRegistrySubkey.clear();
}

} // namespace qx
