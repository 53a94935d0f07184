#include "transport/TransportFailure.h"
#include "transport/WebCommunicateImpl.h"

#include "frame/ModuleErrors.h"

#include <quorvex/platform/Exceptions.h>
#include <quorvex/utility/Tovek.h>

#include <new>

void WebCommunicate::SetInternetError(DWORD code, const wchar_t* url) {
  try {
    const std::wstring text = FormatSystemText(code);
    if (!text.empty()) qx::transport::ReportServerAccess(text, url);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // Reporting is best effort; nothing else may leave here.
  }
}

void WebCommunicateImpl::ReportCaughtFailure(bool keepExceptionText) {
  try {
    throw;
  } catch (const qx::transport::CodeFailure& failure) {
    if (m_reportErrors) SetInternetError(failure.code, m_url.c_str());
  } catch (const qx::transport::TextFailure& failure) {
    if (m_reportErrors) qx::transport::ReportServerAccess(failure.text, m_url.c_str());
  } catch (const Tovek::QXError& error) {
    if (m_reportErrors) SetQXError(error);
  } catch (const CException& e) {
    std::wstring text = qx::transport::ExceptionText(e);
    if (keepExceptionText) m_lastErrorText = text;
    if (m_reportErrors) qx::transport::ReportServerAccess(text, m_url.c_str());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // Nothing but the platform's and our own failures is expected here;
    // anything else ends the operation like an internal failure.
    if (m_reportErrors) SetInternetError(ERROR_INTERNET_INTERNAL_ERROR, m_url.c_str());
  }
}
