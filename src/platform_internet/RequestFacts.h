#pragma once

// Facts about a request that the transport needs beyond what the platform's
// queries give: how many body bytes came over the wire, whether Read hands
// the body over decoded, and whom the request speaks for.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CHttpFile;

namespace qx::inet {

// Body bytes received so far as the server sent them (compressed, when the
// body is content-coded); 0 for a request that is not open.
std::uint64_t BodyBytesOnWire(const CHttpFile& file) noexcept;

// Whether the session decodes and the response names a content coding, so
// that Read gives other bytes than the wire carried.
bool BodyIsDecoded(const CHttpFile& file);
// Whether the exchange may have gone over a certificate that failed
// verification and that the user accepted: one was accepted in this
// handshake, or earlier in the session (a connection kept from then may
// have served it).
bool OverAcceptedCertificate(const CHttpFile& file) noexcept;
// Why the body was refused while it was decoded (DecodingBound.h), or null.
const char* DecodingRefusal(const CHttpFile& file) noexcept;
// Why the client certificate chosen in the 12044 prompt could not be used,
// naming its file; empty when it could or none was chosen.
std::string ClientCertificateReport(const CHttpFile& file);
class RequestCore;
bool BodyIsDecoded(const RequestCore& core);

// The user name the request authenticates with at the server: the
// credentials it carries, else those its session keeps for the server; empty
// for an anonymous request.
std::string RequestUser(const CHttpFile& file);

// Every value of a response header, in the order received; none before the
// response head arrived.
std::vector<std::string> ResponseHeaderValues(const CHttpFile& file, std::string_view name);

} // namespace qx::inet
