/*
 * Answers questions about one open request by reaching through CHttpFile to its RequestCore, and
 * through that to the session and the parsed response head. Each query only reads state the core
 * already holds: libcurl's download counter, the head's fields, or the credentials on the request
 * or kept by its session.
 */
#include "RequestFacts.h"

#include "RequestCore.h"
#include "RequestTls.h"

#include <quorvex/platform/Internet.h>

namespace qx::inet {

std::uint64_t RequestCore::WireBytes() const noexcept {
  // A request with no easy handle, a failed query or a negative count from libcurl all read as 0.
  if (!m_easy) return 0;
  curl_off_t bytes = 0;
  if (curl_easy_getinfo(m_easy.get(), CURLINFO_SIZE_DOWNLOAD_T, &bytes) != CURLE_OK || bytes < 0)
    return 0;
  return static_cast<std::uint64_t>(bytes);
}

std::uint64_t BodyBytesOnWire(const CHttpFile& file) noexcept {
  return file.Core().WireBytes();
}

bool OverAcceptedCertificate(const CHttpFile& file) noexcept {
  // A certificate accepted in this handshake is one the session keeps.
  return !file.Core().Session().Accepted().empty();
}

const char* DecodingRefusal(const CHttpFile& file) noexcept {
  return file.Core().DecodingRefusal();
}

std::string ClientCertificateReport(const CHttpFile& file) {
  return file.Core().ClientCertificateReport();
}

bool BodyIsDecoded(const CHttpFile& file) {
  return BodyIsDecoded(file.Core());
}

bool BodyIsDecoded(const RequestCore& core) {
  const ResponseHead* head = core.Head();
  if (!core.Session().decoding || !head) return false;
  for (const auto& coding : head->Values("Content-Encoding")) {
    const auto start = coding.find_first_not_of(" \t");
    // Leading blanks are skipped and an all-blank value is ignored; any coding but identity,
    // compared without case, counts, so "gzip" gives true while a lone " Identity" gives false.
    if (start != std::string::npos &&
        !SameHeaderName(std::string_view(coding).substr(start), "identity"))
      return true;
  }
  return false;
}

std::string RequestUser(const CHttpFile& file) {
  const RequestCore& core = file.Core();
  // Credentials on the request win; otherwise the session is asked under the certificate name, so
  // "[::1]" is looked up as "::1".
  if (const auto& given = core.ServerCredentials()) return given->user;
  const RequestTarget& target = core.Target();
  return core.Session().FindUser(target.secure, CertificateName(target.host), target.port, false);
}

std::vector<std::string> ResponseHeaderValues(const CHttpFile& file, std::string_view name) {
  const ResponseHead* head = file.Core().Head();
  return head ? head->Values(name) : std::vector<std::string>();
}

} // namespace qx::inet
