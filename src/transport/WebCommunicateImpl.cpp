/*
 * Builds the channel and runs its plain GET and POST requests to a file. Create wraps the
 * constructor, which parses the URL and, when no session is given, opens its own session and
 * preconfigured proxy settings; a failure there throws eCreateError, which Create turns into null.
 * GetToFile and PostFile pass a caller file as the target through GetTo and PostTo to
 * PerformRequest, and write the status out when asked. Timeouts go onto the session as
 * milliseconds.
 */
#include "transport/WebCommunicateImpl.h"

#include "common/WipedText.h"
#include "transport/HostExecutable.h"
#include "transport/TransportFailure.h"

#include <quorvex/platform/Internet.h>
#include <quorvex/platform/LastError.h>
#include <quorvex/transport/WebProxySettings.h>

#include <algorithm>
#include <limits>

using qx::transport::FailWithCode;

WebCommunicate* WebCommunicate::Create(const wchar_t* url, CInternetSession* session,
                                       bool reportErrors) {
  try {
    return new WebCommunicateImpl(url, session, reportErrors);
  } catch (WebCommunicateImpl::eCreateError) {
    return nullptr;
  }
}

void WebCommunicateImpl::ReleaseProxy::operator()(WebProxySettings* proxy) const {
  if (proxy) proxy->Release();
}

WebCommunicateImpl::WebCommunicateImpl(const wchar_t* url, CInternetSession* session,
                                       bool reportErrors)
    : m_url(url ? url : L""), m_reportErrors(reportErrors), m_session(session),
      m_ownsSession(session == nullptr) {
  // The proxy settings are released before the session they were made on, both here and in the
  // destructor.
  if (!Initialize(m_url.c_str())) {
    m_proxy.reset();
    m_ownedSession.reset();
    throw CreateFailed;
  }
}

WebCommunicateImpl::~WebCommunicateImpl() {
  m_proxy.reset();
  m_ownedSession.reset();
}

void WebCommunicateImpl::Release() {
  delete this;
}

// An internet exception fails without a report, while other failures, such as an unparsable URL
// passed on as its last error code, go through ReportCaughtFailure. A host session gets no proxy
// settings, so GetProxySettings then answers false.
bool WebCommunicateImpl::Initialize(const wchar_t* url) {
  try {
    if (m_ownsSession) {
      const std::wstring agent = qx::transport::HostExecutableName();
      m_ownedSession = std::make_unique<CInternetSession>(
          agent.c_str(), 1, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
      m_session = m_ownedSession.get();
    }
    if (!m_session) FailWithCode(ERROR_NOT_ENOUGH_MEMORY);
    if (m_ownsSession) {
      m_proxy.reset(WebProxySettings::Create(m_session, WebProxySettings::AccessPreconfig, nullptr,
                                             80, false, nullptr));
      if (!m_proxy) FailWithCode(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (!AfxParseURL(url, m_serviceType, m_server, m_object, m_port)) FailWithCode(GetLastError());
    return true;
  } catch (const CInternetException&) {
    return false;
  } catch (...) {
    ReportCaughtFailure(false);
    return false;
  }
}

// A value of zero or less keeps the default: defaults {30, 30, 60} with overrides {0, 0, 120} give
// {30, 30, 120}.
bool WebCommunicateImpl::ApplyTimeouts(const WebTimeouts& defaults, const WebTimeouts& overrides) {
  WebTimeouts timeouts = defaults;
  if (overrides.Connect > 0) timeouts.Connect = overrides.Connect;
  if (overrides.Send > 0) timeouts.Send = overrides.Send;
  if (overrides.Receive > 0) timeouts.Receive = overrides.Receive;
  return SetTimeouts(timeouts);
}

bool WebCommunicateImpl::SetTimeouts(const WebTimeouts& timeouts) {
  if (!m_session) return false;
  const struct {
    int seconds;
    DWORD option;
  } settings[] = {{timeouts.Connect, INTERNET_OPTION_CONNECT_TIMEOUT},
                  {timeouts.Send, INTERNET_OPTION_SEND_TIMEOUT},
                  {timeouts.Receive, INTERNET_OPTION_RECEIVE_TIMEOUT}};
  // maxSeconds is 4294967, so 5,000,000 seconds becomes 4294967000 milliseconds. A value of zero
  // or less leaves that option as the session had it. The loop stops at the first option that
  // cannot be set, and the ones before it stay set.
  constexpr DWORD maxSeconds = std::numeric_limits<DWORD>::max() / 1000;
  for (const auto& setting : settings) {
    if (setting.seconds <= 0) continue;
    // Seconds beyond what fits in 32 bits of milliseconds get the longest
    // time-out rather than a wrapped, short one.
    DWORD milliseconds = std::min(static_cast<DWORD>(setting.seconds), maxSeconds) * 1000;
    if (!m_session->SetOption(setting.option, &milliseconds, sizeof(milliseconds), 0)) return false;
  }
  return true;
}

bool WebCommunicateImpl::GetProxySettings(WebProxySettings*& proxy) {
  proxy = m_proxy.get();
  return proxy != nullptr;
}

bool WebCommunicateImpl::GetToFile(const wchar_t* query, const wchar_t* responseFile,
                                   const wchar_t* headers, eRequestStatus* status) {
  return GetTo(query, {responseFile, nullptr}, headers, status);
}

bool WebCommunicateImpl::PostFile(const wchar_t* requestFile, const wchar_t* responseFile,
                                  const wchar_t* headers, eRequestStatus* status) {
  return PostTo(requestFile, {responseFile, nullptr}, headers, status);
}

// The query is inserted as given, with no "?" added: object "/wms#top" with "?a=1" gives
// "/wms?a=1#top".
std::wstring WebCommunicateImpl::ObjectWithQuery(const wchar_t* query) const {
  std::wstring path = m_object;
  // A fragment ends the URL: the query goes before it, or it would be taken
  // for part of the fragment and never reach the server.
  const auto fragment = path.find(L'#');
  path.insert(fragment == std::wstring::npos ? path.size() : fragment, query ? query : L"");
  return path;
}

bool WebCommunicateImpl::GetTo(const wchar_t* query, ResponseTarget target, const wchar_t* headers,
                               eRequestStatus* status) {
  // The status starts as failed, so it is what the caller sees unless PerformRequest sets another.
  eRequestStatus result = RequestFailed;
  // The query may carry a password (Authenticate): wiped once sent.
  std::wstring path = ObjectWithQuery(query);
  const qx::WipeOnExit<wchar_t> wipe(path);
  const bool ok = PerformRequest(path, headers, target, result, nullptr);
  if (status) *status = result;
  return ok;
}

bool WebCommunicateImpl::PostTo(const wchar_t* requestFile, ResponseTarget target,
                                const wchar_t* headers, eRequestStatus* status) {
  eRequestStatus result = RequestFailed;
  // A POST goes to the object path itself; no query is joined to it.
  const bool ok = PerformRequest(m_object, headers, target, result, requestFile);
  if (status) *status = result;
  return ok;
}
