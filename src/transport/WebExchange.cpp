// One exchange with the server: connect, open, send (with the prompts),
// check the status, answer credential challenges, and read the response.

#include "platform/TransferFiles.h"
#include "transport/Cancellation.h"
#include "transport/InternetObject.h"
#include "transport/LoginRound.h"
#include "transport/ResponsePartFile.h"
#include "transport/RetryPolicy.h"
#include "transport/Revalidation.h"
#include "transport/TransportFailure.h"
#include "transport/TransportTempFile.h"
#include "transport/WebCommunicateImpl.h"

#include "frame/ErrorMessages.h"
#include "platform/TextCodec.h"
#include "platform_internet/DecodingBound.h"
#include "platform_internet/RequestCore.h"
#include "platform_internet/RequestFacts.h"

#include <quorvex/platform/File.h>
#include <quorvex/platform/Internet.h>
#include <quorvex/platform/LastError.h>
#include <quorvex/utility/Tovek.h>

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

using qx::platform::ReadAheadFile;
using qx::platform::WriteBehindFile;
using qx::transport::FailWithCode;
using qx::transport::InternetObject;

namespace {

constexpr UINT BlockSize = 2048;
constexpr DWORD PromptFlags = FLAGS_ERROR_UI_FILTER_FOR_ERRORS |
                              FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS |
                              FLAGS_ERROR_UI_FLAGS_GENERATE_DATA;

// Errors that the platform's prompt can settle, after which the request is
// sent again.
bool IsPromptError(DWORD error) {
  switch (error) {
  case ERROR_INTERNET_INCORRECT_PASSWORD:
  case ERROR_INTERNET_FORCE_RETRY:
  case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
  case ERROR_INTERNET_SEC_CERT_CN_INVALID:
  case ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR:
  case ERROR_INTERNET_POST_IS_NON_SECURE:
  case ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED:
  case ERROR_INTERNET_INVALID_CA:
    return true;
  default:
    return false;
  }
}

DWORD Prompt(CHttpFile* file, DWORD error) {
  return file->ErrorDlg(CWnd::FromHandle(GetForegroundWindow()), error, PromptFlags, nullptr);
}

// A send that failed: a client certificate that could not be used is
// reported in words that name its file.
[[noreturn]] void FailSend(CHttpFile* file, DWORD error) {
  std::string report = qx::inet::ClientCertificateReport(*file);
  if (!report.empty()) throw qx::transport::TextFailure{qx::platform::FromUtf8(report)};
  FailWithCode(error);
}

DWORD StatusCode(CHttpFile* file) {
  DWORD status = 200;
  if (!file->QueryInfoStatusCode(status)) FailWithCode(GetLastError());
  return status;
}

// The report of a body refused while it was decoded.
qx::transport::TextFailure RefusedAnswer(std::string_view refusal) {
  if (refusal == qx::inet::kRefusedCodings)
    return {L"The answer was refused: it stacks more than two content codings."};
  return {L"The answer was refused as a decompression bomb: it decoded to more than " +
          std::to_wstring(qx::inet::kMostDecodedRatio) + L" times the bytes received."};
}

// The status report. Where the host switched retries on, it also names the
// reason phrase, the URL and, after retries, the number of attempts.
Tovek::QXError UnexpectedStatus(CHttpFile* file, DWORD status, bool retriesOn, unsigned attempts) {
  std::wstring text = std::to_wstring(status);
  if (retriesOn) {
    std::wstring reason;
    if (file->QueryInfo(HTTP_QUERY_STATUS_TEXT, reason) && !reason.empty())
      text += L" (" + reason + L")";
    text += L" for " + qx::platform::FromUtf8(file->Core().ShownUrl());
    if (attempts > 1) text += L" after " + std::to_wstring(attempts) + L" attempts";
  }
  return Tovek::QXError(3, qx::msg::HttpStatus, text.c_str());
}

// One attempt at sending, the body streamed from `requestFile`. True when the
// request went out; otherwise `error` says why.
bool SendOnce(CHttpFile* file, const wchar_t* requestFile, DWORD& error) {
  if (!requestFile) {
    if (file->SendRequest(nullptr, 0, nullptr, 0)) return true;
    error = GetLastError();
    return false;
  }
  ReadAheadFile body(requestFile);
  const std::uint64_t length = body.GetLength();
  // The platform announces the length in 32 bits; a larger body would go out
  // cut short, so it is refused.
  if (length > UINT32_MAX) {
    error = ERROR_NOT_SUPPORTED;
    return false;
  }
  if (!file->SendRequestEx(static_cast<DWORD>(length), HSR_INITIATE, 1)) {
    error = GetLastError();
    return false;
  }
  const char* block = nullptr;
  for (UINT count; (count = body.Next(block, BlockSize)) != 0;)
    file->Write(block, count);
  body.Close();
  if (file->EndRequest(0, nullptr, 1)) return true;
  error = GetLastError();
  return false;
}

} // namespace

bool WebCommunicate::SendRequest(CHttpFile* file, const wchar_t* requestFile, DWORD& error) {
  if (!file) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  for (;;) {
    error = 0;
    bool sent = false;
    try {
      sent = SendOnce(file, requestFile, error);
    } catch (const CInternetException& e) {
      error = e.m_dwError;
    } catch (const CFileException& e) {
      error = static_cast<DWORD>(e.m_lOsError);
    } catch (const CException&) {
      error = GetLastError();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      error = ERROR_INTERNET_INTERNAL_ERROR;
    }
    if (sent) return true;
    if (!IsPromptError(error)) return false;
    error = Prompt(file, error);
    if (error != ERROR_SUCCESS && error != ERROR_INTERNET_FORCE_RETRY) return false;
  }
}

bool WebCommunicateImpl::PerformRequest(const std::wstring& objectPath, const wchar_t* headers,
                                        ResponseTarget target, eRequestStatus& status,
                                        const wchar_t* requestFile) {
  if (m_login) return PerformWithLogin(objectPath, headers, target, status, requestFile);
  return PerformOnce(objectPath, headers, target, status, requestFile, nullptr);
}

bool WebCommunicateImpl::PerformOnce(const std::wstring& objectPath, const wchar_t* headers,
                                     ResponseTarget target, eRequestStatus& status,
                                     const wchar_t* requestFile, qx::transport::LoginRound* login) {
  status = RequestFailed;
  m_contentType.clear();
  const SettingsScope settings(*this);
  // Declared in this order so that the request closes before its connection.
  InternetObject<CHttpConnection> connection;
  InternetObject<CHttpFile> file;
  try {
    // A session of the channel's own offers compressed answers only where
    // the host asked for them; a caller's session keeps its own choice.
    if (m_ownsSession)
      m_session->SetOption(INTERNET_OPTION_HTTP_DECODING, DWORD{settings->acceptCompression});
    DWORD flags = INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_KEEP_CONNECTION |
                  INTERNET_FLAG_TRANSFER_BINARY;
    if (m_serviceType == AFX_INET_SERVICE_HTTPS) flags |= INTERNET_FLAG_SECURE;
    if (login && login->FollowsOwnRedirects()) flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
    connection.reset(m_session->GetHttpConnection(m_server.c_str(), flags, m_port,
                                                  login ? login->User() : nullptr,
                                                  login ? login->Password() : nullptr));
    if (!connection) FailWithCode(GetLastError());
    file.reset(connection->OpenRequest(requestFile ? L"POST" : L"GET",
                                       login ? login->Path(objectPath).c_str() : objectPath.c_str(),
                                       nullptr, 1, nullptr, nullptr, flags));
    if (!file) FailWithCode(GetLastError());
    if (headers && !file->AddRequestHeaders(headers, HTTP_ADDREQ_FLAG_ADD_IF_NEW, -1))
      FailWithCode(GetLastError());
    if (login) login->AddHeader(*file);
    // Only the entry's own server is given the entry's certificate.
    if (login && !m_entryCertificate.empty()) file->Core().UseEntryCertificate(m_entryCertificate);
    if (m_revalidation) m_revalidation->Prepare(*file);

    DWORD error = 0;
    if (!SendRequest(file.get(), requestFile, error)) FailSend(file.get(), error);
    qx::transport::RetryPolicy retries(requestFile == nullptr, settings->requestRetries,
                                       settings->retryMaxWait);
    DWORD httpStatus = retries.Run(*file, StatusCode(file.get()));
    if (login && (login->RefusedBy(*file, httpStatus) || login->Redirected(*file, httpStatus)))
      return false;
    // No limit on attempts: the user ends the loop by dismissing the prompt.
    while (httpStatus == 401 || httpStatus == 407) {
      const DWORD result = Prompt(file.get(), ERROR_INTERNET_INCORRECT_PASSWORD);
      if (result == ERROR_SUCCESS) {
        if (HasAuthenticateHeader(file.get(), httpStatus)) {
          status = RequestCanceled;
          throw Tovek::QXError(11, qx::msg::OperationCanceled);
        }
        status = RequestAccessDenied;
        throw Tovek::QXError(9, qx::msg::AccessDenied);
      }
      if (result != ERROR_INTERNET_FORCE_RETRY) FailWithCode(result);
      if (m_revalidation) m_revalidation->Prepare(*file);
      if (!SendRequest(file.get(), requestFile, error)) FailSend(file.get(), error);
      httpStatus = retries.Run(*file, StatusCode(file.get()));
    }
    if (httpStatus != 200 && !(m_revalidation && m_revalidation->Accepts(httpStatus)))
      throw UnexpectedStatus(file.get(), httpStatus, settings->requestRetries > 0,
                             retries.Attempts());

    // A 304 has no body: the kept answer is served in its place.
    if (!ReadResponse(file.get(), httpStatus == 304 ? ResponseTarget{} : target, error)) {
      if (const char* refusal = qx::inet::DecodingRefusal(*file)) throw RefusedAnswer(refusal);
      FailWithCode(error);
    }
    if (m_revalidation) m_revalidation->Answered(*file, httpStatus);
    file.reset();
    status = RequestSucceeded;
    return true;
  } catch (...) {
    if (qx::transport::IsCancellation()) status = RequestCanceled;
    ReportCaughtFailure(false);
    return false;
  }
}

bool WebCommunicateImpl::ReadResponse(CHttpFile* file, ResponseTarget target, DWORD& error) {
  error = 0;
  if (!file->QueryInfo(HTTP_QUERY_CONTENT_TYPE, m_contentType)) m_contentType.clear();
  if (!target.callerFile && !target.own) return true;
  try {
    // The document operation's own file is written through the descriptor
    // that made it while it is still empty; a caller's file is opened as the
    // platform opens it.
    qx::UniqueFd made = target.own ? target.own->TakeDescriptor() : qx::UniqueFd();
    const wchar_t* responseFile = target.own ? target.own->Path() : target.callerFile;
    // A body cut short never passes for the whole response: in a caller's
    // file it never arrives; the document operations do not load their own
    // file after a failure, and remove it unless told to keep it.
    std::optional<qx::transport::ResponsePartFile> part;
    if (!target.own && qx::transport::ResponsePartFile::CanReplace(responseFile))
      part.emplace(responseFile);
    {
      std::optional<WriteBehindFile> opened;
      if (made.Valid())
        opened.emplace(std::move(made), responseFile);
      else
        opened.emplace(part ? part->Path() : responseFile,
                       CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
      WriteBehindFile& out = *opened;
      std::optional<std::string>* copy = target.memory;
      if (copy) copy->emplace();
      std::array<char, BlockSize> block;
      for (UINT count; (count = file->Read(block.data(), BlockSize)) != 0;) {
        out.Write(block.data(), count);
        if (copy && *copy) {
          if ((*copy)->size() + count <= kBodyInMemory)
            (*copy)->append(block.data(), count);
          else
            copy->reset();
        }
      }
      out.Close();
    }
    if (part) part->Commit();
    return true;
  } catch (const CInternetException& e) {
    error = e.m_dwError;
  } catch (const CFileException& e) {
    error = static_cast<DWORD>(e.m_lOsError);
  }
  return false;
}

bool WebCommunicateImpl::HasAuthenticateHeader(CHttpFile* file, DWORD status) {
  const DWORD level = status == 401 ? HTTP_QUERY_WWW_AUTHENTICATE : HTTP_QUERY_PROXY_AUTHENTICATE;
  // The first query learns the length in bytes, the second reads the value.
  std::array<char, 2> probe{};
  DWORD length = static_cast<DWORD>(probe.size());
  file->QueryInfo(level, probe.data(), &length);
  std::vector<wchar_t> value(length / sizeof(wchar_t) + 1);
  DWORD size = length + 1;
  return file->QueryInfo(level, value.data(), &size) != FALSE;
}
