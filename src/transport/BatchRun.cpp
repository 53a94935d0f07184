// The batch loop: items start as their host allows (a bounded number of
// connections, or streams on one HTTP/2 connection; not before a busy host's
// pause ends), one multi handle moves them all, each body goes from its
// request's ring to its target, and each ended item is settled as GetToFile
// settles its exchange: a prompt, a pause and another try, or a result.

#include "transport/BatchRun.h"

#include "transport/InternetObject.h"
#include "transport/ResponsePartFile.h"
#include "transport/RetryPolicy.h"
#include "transport/TransportFailure.h"

#include "common/ReplacedFileMode.h"
#include "common/WriteAll.h"
#include "frame/ErrorMessages.h"
#include "frame/ModuleErrors.h"
#include "platform/TextCodec.h"
#include "platform_internet/AuthChallenge.h"
#include "platform_internet/CurlHandles.h"
#include "platform_internet/ProgressReport.h"
#include "platform_internet/RequestCore.h"
#include "platform_internet/RequestFacts.h"
#include "platform_internet/RequestTls.h"

#include <quorvex/platform/Exceptions.h>
#include <quorvex/platform/File.h>
#include <quorvex/platform/Internet.h>
#include <quorvex/platform/LastError.h>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <new>
#include <optional>

namespace qx::transport {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Streams started at once on a multiplexed connection: libcurl's own bound
// of streams a connection, within the 100 to 128 that servers commonly allow,
// so that none waits for a second connection.
constexpr unsigned kStreamsPerHost = 100;
// Items under way at once, whatever their hosts: each holds a request's
// handles and ring.
constexpr std::size_t kMostRunning = 256;
constexpr std::size_t kBlock = std::size_t{64} * 1024;
constexpr DWORD kPromptFlags = FLAGS_ERROR_UI_FILTER_FOR_ERRORS |
                               FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS |
                               FLAGS_ERROR_UI_FLAGS_GENERATE_DATA;

// A certificate the user may accept for the run, after which the item is
// sent again.
bool IsCertificateQuestion(DWORD code) {
  return code == ERROR_INTERNET_INVALID_CA || code == ERROR_INTERNET_SEC_CERT_DATE_INVALID ||
         code == ERROR_INTERNET_SEC_CERT_CN_INVALID;
}

// A message with "^0" and "^1" filled in.
std::wstring Filled(std::wstring text, const std::wstring& arg0, const std::wstring& arg1 = {}) {
  for (const auto& [mark, arg] : {std::pair{L"^0", &arg0}, std::pair{L"^1", &arg1}}) {
    if (const auto at = text.find(mark); at != std::wstring::npos) text.replace(at, 2, *arg);
  }
  return text;
}

class Batch {
public:
  Batch(CInternetSession& session, const std::vector<BatchRequest>& requests,
        std::vector<BatchItemResult>& results, const BatchSettings& settings)
      : m_session(session), m_requests(requests), m_results(results), m_settings(settings),
        m_multi(curl_multi_init()), m_items(requests.size()), m_unfinished(requests.size()) {}

  void Run();

private:
  enum class State { Waiting, Running, Done };
  struct Item {
    State state = State::Waiting;
    DWORD service = 0;
    std::wstring server;
    std::wstring object;
    INTERNET_PORT port = 0;
    std::string host; // scheme, name and port: what connections and pauses go by
    InternetObject<CHttpConnection> connection;
    InternetObject<CHttpFile> file;
    std::optional<ResponsePartFile> part;
    std::unique_ptr<CFile> out;
    bool connectedSeen = false;
    bool headSeen = false;
    bool keep = false;       // the body goes to the target
    unsigned askedRound = 0; // the prompt round the item was sent in
    unsigned retries = 0;    // sends again after a busy answer
  };
  struct Host {
    unsigned running = 0;
    bool multiplexed = false;
    Clock::time_point notBefore{};
    unsigned busyAnswers = 0; // the pause doubles with each
    // How the first of its items found a connection: none to reuse (a new
    // one was made), and whether an item ended since.
    bool firstConnected = false;
    bool firstMadeConnection = false;
    bool anyEnded = false;
  };
  struct Answer {
    unsigned round = 0;
    DWORD code = 0;
  };

  bool Parse(std::size_t index);
  // True when the host was just found to carry streams: more of its items
  // may start at once.
  bool NoteConnection(std::size_t index);
  void StartReady(Clock::time_point now);
  bool Start(std::size_t index);
  bool Move(std::size_t index);
  void Settle(std::size_t index);
  void Ask(std::size_t index, const std::string& question, DWORD error);
  void Requeue(std::size_t index);
  void Succeed(std::size_t index);
  void Fail(std::size_t index, DWORD code);
  void FailWithReport(std::size_t index, DWORD code, std::wstring report);
  void Finish(std::size_t index);
  void CancelAll();
  bool CancelAsked() const;
  long WaitMilliseconds(Clock::time_point now) const;

  CInternetSession& m_session;
  const std::vector<BatchRequest>& m_requests;
  std::vector<BatchItemResult>& m_results;
  BatchSettings m_settings;
  // Before the items, which leave it as they go.
  inet::MultiHandle m_multi;
  std::vector<Item> m_items;
  std::map<std::string, Host> m_hosts;
  std::map<std::string, Answer> m_answers; // by host and question
  unsigned m_round = 0;                    // prompts asked so far
  std::size_t m_unfinished;
  std::size_t m_running = 0;
  std::size_t m_firstWaiting = 0;
  inet::ProgressReport m_progress;
  std::unique_ptr<char[]> m_block;
  std::vector<std::unique_ptr<char[]>> m_rings; // of items that ended
  // The mode of a new file, read once for the batch's files.
  mode_t m_createdMode = files::CreatedFileMode();
};

bool Batch::Parse(std::size_t index) {
  Item& item = m_items[index];
  const BatchRequest& request = m_requests[index];
  if (!AfxParseURL(request.url.c_str(), item.service, item.server, item.object, item.port)) {
    Fail(index, GetLastError());
    return false;
  }
  if (item.service != AFX_INET_SERVICE_HTTP && item.service != AFX_INET_SERVICE_HTTPS) {
    Fail(index, ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return false;
  }
  const bool secure = item.service == AFX_INET_SERVICE_HTTPS;
  if (item.port == INTERNET_INVALID_PORT_NUMBER)
    item.port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  item.host = (secure ? "https://" : "http://") +
              inet::CertificateName(platform::ToUtf8(item.server)) + ":" +
              std::to_string(item.port);
  return true;
}

void Batch::StartReady(Clock::time_point now) {
  while (m_firstWaiting < m_items.size() && m_items[m_firstWaiting].state != State::Waiting)
    ++m_firstWaiting;
  for (std::size_t i = m_firstWaiting; i < m_items.size() && m_running < kMostRunning; ++i) {
    Item& item = m_items[i];
    if (item.state != State::Waiting) continue;
    Host& host = m_hosts[item.host];
    const unsigned bound = host.multiplexed ? kStreamsPerHost : m_settings.maxPerHost;
    if (host.running >= bound || now < host.notBefore) continue;
    Start(i);
  }
}

bool Batch::Start(std::size_t index) {
  Item& item = m_items[index];
  const BatchRequest& request = m_requests[index];
  try {
    if (!item.file) {
      DWORD flags = INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_KEEP_CONNECTION |
                    INTERNET_FLAG_TRANSFER_BINARY;
      if (item.service == AFX_INET_SERVICE_HTTPS) flags |= INTERNET_FLAG_SECURE;
      item.connection.reset(
          m_session.GetHttpConnection(item.server.c_str(), flags, item.port, nullptr, nullptr));
      if (!item.connection) FailWithCode(GetLastError());
      item.file.reset(
          item.connection->OpenRequest(request.verb.empty() ? L"GET" : request.verb.c_str(),
                                       item.object.c_str(), nullptr, 1, nullptr, nullptr, flags));
      if (!item.file) FailWithCode(GetLastError());
      if (!request.headers.empty() &&
          !item.file->AddRequestHeaders(request.headers.c_str(), HTTP_ADDREQ_FLAG_ADD_IF_NEW, -1))
        FailWithCode(GetLastError());
      if (!m_rings.empty()) {
        item.file->Core().AdoptBatchRing(std::move(m_rings.back()));
        m_rings.pop_back();
      }
    }
    item.connectedSeen = item.headSeen = item.keep = false;
    item.askedRound = m_round;
    item.file->Core().Launch(m_multi.get(), item.service == AFX_INET_SERVICE_HTTPS);
  } catch (const CodeFailure& failure) {
    Fail(index, failure.code);
    return false;
  } catch (const CInternetException& e) {
    Fail(index, e.m_dwError);
    return false;
  }
  item.state = State::Running;
  ++m_hosts[item.host].running;
  ++m_running;
  return true;
}

// An item waiting for a connection that may carry many streams (PIPEWAIT)
// learns early whether it does: the host's first item made a new connection,
// none of its items ended since, and another item of the host went out
// without a connection of its own, so it is a stream on the first one. The
// host then takes its streams' bound before any answer came.
bool Batch::NoteConnection(std::size_t index) {
  Item& item = m_items[index];
  inet::RequestCore& core = item.file->Core();
  if (item.connectedSeen || !core.Connected()) return false;
  item.connectedSeen = true;
  Host& host = m_hosts[item.host];
  if (!host.firstConnected) {
    host.firstConnected = true;
    host.firstMadeConnection = core.MadeConnection();
  } else if (host.firstMadeConnection && !host.anyEnded && !core.MadeConnection() &&
             item.service == AFX_INET_SERVICE_HTTPS && !host.multiplexed) {
    host.multiplexed = true;
    return true;
  }
  return false;
}

// Moves what arrived of the item's body to its target; true when any did.
bool Batch::Move(std::size_t index) {
  Item& item = m_items[index];
  inet::RequestCore& core = item.file->Core();
  if (!core.HeadIn()) return false;
  if (!item.headSeen) {
    item.headSeen = true;
    m_hosts[item.host].multiplexed = core.Multiplexed();
    DWORD status = 0;
    item.file->QueryInfoStatusCode(status);
    item.keep = status == 200;
    if (item.keep && !m_requests[index].file.empty()) {
      const wchar_t* target = m_requests[index].file.c_str();
      if (ResponsePartFile::CanReplace(target)) item.part.emplace(target);
      // The part file is written through the descriptor that made it; a
      // file written in place is opened as a single download opens it.
      if (!item.part || item.part->Descriptor() < 0)
        item.out =
            std::make_unique<CFile>(item.part ? item.part->Path() : target,
                                    CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
    }
  }
  bool moved = false;
  for (std::size_t n; (n = core.TakeReady(m_block.get(), kBlock)) != 0;) {
    moved = true;
    if (!item.keep) continue;
    if (item.out) {
      item.out->Write(m_block.get(), static_cast<UINT>(n));
    } else if (item.part) {
      if (!qx::WriteAll(item.part->Descriptor(), m_block.get(), n)) {
        const DWORD code = WinErrorFromErrno(errno);
        throw CFileException(CFileException::OsErrorToCause(static_cast<LONG>(code)),
                             static_cast<LONG>(code), m_requests[index].file);
      }
    } else {
      m_results[index].body.append(m_block.get(), n);
    }
    m_results[index].result.bytes += n;
  }
  return moved;
}

void Batch::Settle(std::size_t index) {
  Item& item = m_items[index];
  inet::RequestCore& core = item.file->Core();
  const DWORD code = core.Outcome();
  if (code != ERROR_SUCCESS) {
    if (IsCertificateQuestion(code)) return Ask(index, "certificate", code);
    return Fail(index, code);
  }
  DWORD status = 0;
  item.file->QueryInfoStatusCode(status);
  m_results[index].result.httpStatus = status;
  if (status == 401 || status == 407) {
    const auto offered = inet::ParseChallenges(inet::ResponseHeaderValues(
        *item.file, status == 401 ? "WWW-Authenticate" : "Proxy-Authenticate"));
    const auto chosen = inet::ChooseChallenge(offered);
    return Ask(index, std::to_string(status) + " " + (chosen ? chosen->realm : std::string()),
               ERROR_INTERNET_INCORRECT_PASSWORD);
  }
  const std::wstring& verb = m_requests[index].verb;
  const bool repeatable = verb.empty() || verb == L"GET" || verb == L"HEAD";
  if (repeatable && AsksForRetry(status) && item.retries < m_settings.retries) {
    Host& host = m_hosts[item.host];
    if (const auto wait = RetryWait(*item.file, host.busyAnswers, m_settings.retryMaxWait)) {
      ++host.busyAnswers;
      ++item.retries;
      NoteRetry(*item.file, status, item.retries + 1, *wait);
      // One pause for the host: the items after this one wait for it too,
      // and a pause already longer stands.
      host.notBefore = std::max(host.notBefore, Clock::now() + *wait);
      return Requeue(index);
    }
  }
  if (status != 200) {
    return FailWithReport(index, 0, Filled(msg::HttpStatus, std::to_wstring(status)));
  }
  m_hosts[item.host].busyAnswers = 0;
  Succeed(index);
}

// Puts the question `error` of the item's host to the prompt handler, once for
// the items that were sent before the answer: those take that answer.
void Batch::Ask(std::size_t index, const std::string& question, DWORD error) {
  Item& item = m_items[index];
  Answer& answer = m_answers[item.host + "\n" + question];
  if (answer.round == 0 || answer.round <= item.askedRound) {
    answer.code =
        item.file->ErrorDlg(CWnd::FromHandle(GetForegroundWindow()), error, kPromptFlags, nullptr);
    answer.round = ++m_round;
  }
  const DWORD code = answer.code;
  if (code == ERROR_INTERNET_FORCE_RETRY ||
      (code == ERROR_SUCCESS && error != ERROR_INTERNET_INCORRECT_PASSWORD))
    return Requeue(index);
  if (error != ERROR_INTERNET_INCORRECT_PASSWORD) return Fail(index, error);
  if (code != ERROR_SUCCESS) return Fail(index, code);
  // Dismissed: cancelled while the server still asks, else refused.
  const DWORD status = m_results[index].result.httpStatus;
  const bool challenged =
      !inet::ResponseHeaderValues(*item.file,
                                  status == 401 ? "WWW-Authenticate" : "Proxy-Authenticate")
           .empty();
  FailWithReport(index, challenged ? ERROR_INTERNET_OPERATION_CANCELLED : ERROR_ACCESS_DENIED,
                 challenged ? msg::OperationCanceled : msg::AccessDenied);
}

void Batch::Requeue(std::size_t index) {
  Item& item = m_items[index];
  item.out.reset();
  item.part.reset();
  m_results[index].body.clear();
  m_results[index].result.bytes = 0;
  item.state = State::Waiting;
  m_hosts[item.host].anyEnded = true;
  --m_hosts[item.host].running;
  --m_running;
  m_firstWaiting = std::min(m_firstWaiting, index);
}

void Batch::Succeed(std::size_t index) {
  Item& item = m_items[index];
  try {
    if (item.out) item.out->Close();
    if (item.part) item.part->Commit(m_createdMode);
  } catch (const CFileException& e) {
    return Fail(index, static_cast<DWORD>(e.m_lOsError));
  }
  m_results[index].result.succeeded = true;
  Finish(index);
}

void Batch::Fail(std::size_t index, DWORD code) {
  if (code == ERROR_INTERNET_OPERATION_CANCELLED)
    return FailWithReport(index, code, msg::OperationCanceled);
  std::wstring text = FormatSystemText(code);
  if (text.empty()) text = L"Error " + std::to_wstring(code) + L"\r\n";
  FailWithReport(index, code,
                 Filled(msg::ServerAccess, text, ShownUrl(m_requests[index].url.c_str())));
}

void Batch::FailWithReport(std::size_t index, DWORD code, std::wstring report) {
  Item& item = m_items[index];
  if (item.file) {
    item.file->Core().Leave();
    if (const auto* head = item.file->Core().Head())
      m_results[index].result.httpStatus = static_cast<DWORD>(head->status);
  }
  m_results[index].result.systemCode = code;
  m_results[index].result.report = std::move(report);
  m_results[index].body.clear();
  Finish(index);
}

void Batch::Finish(std::size_t index) {
  Item& item = m_items[index];
  if (item.state == State::Running) {
    --m_hosts[item.host].running;
    --m_running;
  }
  m_hosts[item.host].anyEnded = true;
  item.state = State::Done;
  item.out.reset(); // before the part file goes
  item.part.reset();
  if (item.file) {
    item.file->Core().Leave();
    // Reused by the next item rather than freed and made anew.
    if (auto ring = item.file->Core().GiveUpBatchRing()) m_rings.push_back(std::move(ring));
  }
  item.file.reset();
  item.connection.reset();
  --m_unfinished;
  m_progress.Add(1);
}

bool Batch::CancelAsked() const {
  if (m_progress.Cancelled()) return true;
  return std::any_of(m_items.begin(), m_items.end(), [](const Item& item) {
    return item.state == State::Running && item.file->Core().Cancelled();
  });
}

void Batch::CancelAll() {
  for (std::size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i].state != State::Done) Fail(i, ERROR_INTERNET_OPERATION_CANCELLED);
}

long Batch::WaitMilliseconds(Clock::time_point now) const {
  long wait = 1000;
  if (inet::ProgressReport::HandlerInstalled())
    wait = static_cast<long>(inet::ProgressReport::kInterval.count());
  for (const auto& [name, host] : m_hosts) {
    if (host.notBefore > now) {
      const auto left = std::chrono::duration_cast<milliseconds>(host.notBefore - now).count() + 1;
      wait = std::min<long>(wait, static_cast<long>(left));
    }
  }
  return m_progress.WaitMilliseconds(wait);
}

void Batch::Run() {
  m_block.reset(new char[kBlock]);
  if (!m_multi) throw std::bad_alloc();
  curl_multi_setopt(m_multi.get(), CURLMOPT_PIPELINING, long{CURLPIPE_MULTIPLEX});
  curl_multi_setopt(m_multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS,
                    static_cast<long>(m_settings.maxPerHost));
  m_progress.Begin(
      static_cast<QXProgressDirection>(QXProgressBatch), static_cast<std::int64_t>(m_items.size()),
      [] { return std::string(); }, true);
  for (std::size_t i = 0; i < m_items.size(); ++i)
    Parse(i);

  while (m_unfinished > 0) {
    if (CancelAsked()) return CancelAll();
    const auto now = Clock::now();
    StartReady(now);
    int running = 0;
    if (curl_multi_perform(m_multi.get(), &running) != CURLM_OK) {
      for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].state != State::Done) Fail(i, ERROR_INTERNET_INTERNAL_ERROR);
      return;
    }
    bool moved = false;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      void* owner = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
      static_cast<inet::RequestCore*>(owner)->Finished(message->data.result);
      moved = true;
    }
    for (std::size_t i = 0; i < m_items.size(); ++i) {
      Item& item = m_items[i];
      if (item.state != State::Running) continue;
      inet::RequestCore& core = item.file->Core();
      // The host's further streams go out now, not after its first answers.
      moved = NoteConnection(i) || moved;
      try {
        moved = Move(i) || moved;
      } catch (const CFileException& e) {
        Fail(i, static_cast<DWORD>(e.m_lOsError));
        continue;
      }
      if (core.Ended()) {
        Settle(i);
      } else if (core.Stalled(now)) {
        Fail(i, ERROR_INTERNET_TIMEOUT);
      } else {
        core.TickProgress();
      }
    }
    m_progress.Tick();
    if (!moved && m_unfinished > 0) {
      curl_multi_poll(m_multi.get(), nullptr, 0, static_cast<int>(WaitMilliseconds(Clock::now())),
                      nullptr);
    }
  }
}

} // namespace

void RunBatch(CInternetSession& session, const std::vector<BatchRequest>& requests,
              std::vector<BatchItemResult>& results, const BatchSettings& settings) {
  Batch batch(session, requests, results, settings);
  batch.Run();
}

} // namespace qx::transport
