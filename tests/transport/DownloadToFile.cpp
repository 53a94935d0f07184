// A host in a process of its own: GetToFile of URL into TARGET, for tests
// that run it as another user. Exits 0 on success; otherwise prints the
// reports filed and exits 1.

#include <quorvex/transport/WebCommunicate.h>
#include <quorvex/utility/Tovek.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>

namespace {

std::wstring Widen(const char* text) {
  std::wstring wide;
  for (const char* c = text; *c; ++c)
    wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  return wide;
}

struct Release {
  void operator()(WebCommunicate* web) const { web->Release(); }
};

} // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (argc != 3) {
    std::fputs("usage: qx_download_to_file URL TARGET\n", stderr);
    return 2;
  }
  const std::unique_ptr<WebCommunicate, Release> web(
      WebCommunicate::Create(Widen(argv[1]).c_str(), nullptr, true));
  if (!web) return 1;
  if (web->GetToFile(L"", Widen(argv[2]).c_str(), nullptr, nullptr)) return 0;
  auto* errors = Tovek::cErrorSystem::Instance();
  for (std::size_t i = 0; errors && i < errors->Count(); ++i)
    std::fprintf(stderr, "report %d: %ls\n", errors->Code(i), errors->Text(i).c_str());
  return 1;
}
