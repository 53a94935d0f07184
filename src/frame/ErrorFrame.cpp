/*
 * Host-facing wrappers over the Tovek error list that catch every exception. ReportErrors and
 * RetrieveErrors call the callback only when errors exist and the callback is non-null, and return
 * whether errors existed.
 */
#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/utility/Tovek.h>

// Exceptions stop here: these are called from the host.

void WebServiceClientFactory::ClearErrors() {
  try {
    Tovek::ClearErrors();
  } catch (...) {
  }
}

bool WebServiceClientFactory::ReportErrors(void (*callback)(const wchar_t*)) {
  try {
    // The result is taken before the callback runs, so it stays true even when Retrieve clears the
    // list.
    const bool have = Tovek::HaveErrors();
    if (have && callback != nullptr) {
      if (Tovek::cErrorSystem* errors = Tovek::cErrorSystem::Instance())
        errors->ReportToCallback(callback);
    }
    return have;
  } catch (...) {
    // A failure while checking or reporting is answered as if there were no errors.
    return false;
  }
}

bool WebServiceClientFactory::RetrieveErrors(void (*callback)(const GUID&, int&, const wchar_t*&,
                                                              unsigned int&, const wchar_t*&,
                                                              unsigned int&),
                                             bool flag) {
  try {
    const bool have = Tovek::HaveErrors();
    if (have && callback != nullptr) {
      if (Tovek::cErrorSystem* errors = Tovek::cErrorSystem::Instance())
        errors->Retrieve(callback, flag);
    }
    return have;
  } catch (...) {
    return false;
  }
}
