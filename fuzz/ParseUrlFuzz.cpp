// AfxParseURL on the input read as UTF-8 (invalid bytes as Latin-1).

#include <quorvex/platform/Internet.h>
#include <quorvex/platform/LastError.h>
#include <quorvex/utility/Tovek.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_parseurl: %s\n", what);
  std::abort();
}

} // namespace

// The outputs start with values no successful or failed parse leaves behind (service 0xFFFF,
// "unset", port 1). A failure must therefore have reset every one of them to pass.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // StringToWString reads a C string, so the input counts only up to its first NUL byte.
  const std::wstring url = Tovek::StringToWString(bytes.c_str());

  DWORD service = 0xFFFF;
  std::wstring server = L"unset";
  std::wstring object = L"unset";
  INTERNET_PORT port = 1;
  // Success requires a known service, an object that starts with "/", and a server unless the
  // service is file.
  if (AfxParseURL(url.c_str(), service, server, object, port)) {
    if (service == AFX_INET_SERVICE_UNK) Fail("success without a service");
    if (object.empty() || object.front() != L'/') Fail("an object that does not start with /");
    if (server.empty() && service != AFX_INET_SERVICE_FILE) Fail("success without a server");
  } else {
    // Read straight after the call, before anything else can change it. Only the three codes below
    // are accepted.
    const DWORD error = GetLastError();
    if (service != AFX_INET_SERVICE_UNK || !server.empty() || !object.empty() || port != 0)
      Fail("a failure that leaves outputs set");
    if (error != ERROR_INTERNET_INVALID_URL && error != ERROR_INTERNET_UNRECOGNIZED_SCHEME &&
        error != ERROR_NOT_ENOUGH_MEMORY)
      Fail("a failure with an unexpected last error");
  }
  return 0;
}
