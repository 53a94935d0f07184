#pragma once

// Many GET-like requests at once on the caller's thread: a map's tiles, the
// capabilities of many servers. Each item is a URL with its verb, header text
// and target (a file, or memory); Run performs them all over one libcurl
// multi handle, HTTP/2 over TLS where the server offers it (one connection,
// many streams), otherwise up to a bounded number of connections per host,
// and gives one result per item. Each item keeps the rules of a single
// GetToFile: redirects, the status check (200 succeeds), the credential
// prompt (asked once per host and realm; the items waiting for it take that
// one answer), a file replaced only by a whole body, and, where the host
// switched retries on (RequestRetries), a pause before asking a busy host
// again, which holds back that host's items only. Added in 0.3.0.

#include <quorvex/Export.h>
#include <quorvex/platform/WinTypes.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CInternetSession;

struct WebBatchResult {
  bool succeeded = false;  // the answer was 200 and its body is in the target
  DWORD httpStatus = 0;    // the final answer's status; 0 when none came
  DWORD systemCode = 0;    // the internet or file error code; 0 when none
  std::wstring report;     // the report text of a failure; empty on success
  std::uint64_t bytes = 0; // body bytes written to the target
};

class QX_EXPORT WebBatch {
public:
  // Connections per host when neither the call nor the host's registry value
  // "BatchMaxPerHost" names a number.
  static constexpr unsigned kDefaultMaxPerHost = 6;

  // A batch over `session` (the caller's, which must outlive the batch) or,
  // when null, over a session of its own with the preconfigured proxy
  // settings. Null when that session cannot be made.
  static WebBatch* Create(CInternetSession* session);
  // Deletes the batch.
  void Release() noexcept;

  // Adds a request for `url` (http or https) with `verb` (null: GET) and the
  // caller's `headers` (CR LF separated lines; null: none). The body goes to
  // `file`, replaced only once it arrived whole, or, when `file` is null, to
  // memory (Body). Returns the item's index; SIZE_MAX when an argument is
  // refused (no URL, a verb that is not a single token) or memory ran out.
  // Items added after a run wait for the next run.
  std::size_t Add(const wchar_t* url, const wchar_t* file, const wchar_t* headers = nullptr,
                  const wchar_t* verb = nullptr) noexcept;
  // Connections per host for servers that do not multiplex; 0 (the default)
  // takes "BatchMaxPerHost", else kDefaultMaxPerHost.
  void SetMaxPerHost(unsigned count) noexcept;

  // Runs the items not yet run; true when every one of them succeeded. The
  // progress handler hears of each item's body (QXProgressReceiving, with
  // its URL) and of the batch (QXProgressBatch); a cancel from either stops
  // the whole batch: its items fail with ERROR_INTERNET_OPERATION_CANCELLED
  // and leave their files as they were.
  bool Run() noexcept;

  std::size_t GetCount() const noexcept;
  // The result of item `index`; null for an index out of range.
  const WebBatchResult* GetResult(std::size_t index) const noexcept;
  // The body kept in memory for item `index`: null for a file item or an
  // index out of range; `length` gets its length in bytes.
  const char* GetBody(std::size_t index, std::size_t* length) const noexcept;

  WebBatch(const WebBatch&) = delete;
  WebBatch& operator=(const WebBatch&) = delete;

private:
  struct Impl;
  explicit WebBatch(std::unique_ptr<Impl> impl) noexcept;
  ~WebBatch();
  std::unique_ptr<Impl> m_impl;
};
