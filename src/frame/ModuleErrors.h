#pragma once

// Filing reports into the error list, and the module-wide error state.

#include <quorvex/platform/WinTypes.h>
#include <quorvex/utility/Tovek.h>

#include <atomic>
#include <string>

class CException;

namespace qx {

// {B8B77C54-DBCB-423E-94ED-9B79D8BAABAE}: the source of every report.
extern const GUID ModuleErrorSource;

// Module-wide state, from load to unload. The module takes no lock. The last
// code is atomic, as every failing call on any thread stores it; the texts
// are written by QXGetErrorMessage alone, the registry location by
// SetZelRegKey alone, which the host calls before its threads use them.
extern std::atomic<int> LastErrorCode;
extern std::wstring ErrorMessageText;
extern std::string ErrorMessageTextA;
extern HKEY HostRegistryRoot;
extern std::wstring HostRegistrySubkey;

// Forgets the host's registry location, as if SetZelRegKey had never been
// called. For tests, which need a fresh start.
void ResetHostRegistryForTests();

} // namespace qx

// None of these throws; a report that cannot be filed is dropped.

// Files a report with the module's source; a null message files nothing.
void SetModuleError(int level, int code, const wchar_t* message, const wchar_t* arg0,
                    const wchar_t* arg1);
// Stores `code` in LastErrorCode and files its system text as code 1.
void SetSystemError(DWORD code);
// Stores the thread's last error in LastErrorCode and files the exception's
// text as code 1.
void SetExceptionError(CException* e);
// Files the report that the exception carries; an empty argument is passed
// as null.
void SetQXError(const Tovek::QXError& e);

// The system text of `code` as FormatMessageW gives it (the internet source
// for 12000 to 12175), with the platform's closing "\r\n"; empty when there
// is none.
std::wstring FormatSystemText(DWORD code);
