#include <quorvex/WebServiceUtil.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The installed axis table, asked in the forms that capabilities use through
// the name call, and by the code call, which takes only codes.
bool AxesAsShipped(const char* table) {
  CSYSInfo* raw = nullptr;
  if (!CSYSInfo::Create(raw, Tovek::StringToWString(table).c_str())) return false;
  bool ok = true;
  const struct {
    const char* code;
    bool north;
  } systems[] = {{"4326", true}, {"3035", true}, {"3857", false}, {"32631", false}};
  for (const auto& s : systems) {
    const std::string code = s.code;
    for (const std::string& name : {"EPSG:" + code, "urn:ogc:def:crs:EPSG::" + code,
                                    "http://www.opengis.net/def/crs/EPSG/0/" + code}) {
      const std::wstring wide = Tovek::StringToWString(name.c_str());
      if (QXIsFirstAxisNorthSouthForName(raw, wide.c_str()) != s.north) {
        std::printf("axis answer wrong for %s\n", name.c_str());
        ok = false;
      }
      // The code call takes the text as it is: a URN or URI is no code.
      const bool isCode = name.rfind("EPSG:", 0) == 0;
      if (raw->IsFirstAxisNorthSouth(wide.c_str()) != (isCode && s.north)) {
        std::printf("code answer wrong for %s\n", name.c_str());
        ok = false;
      }
    }
    ok = ok &&
         raw->IsFirstAxisNorthSouth(L"EPSG", Tovek::StringToWString(s.code).c_str()) == s.north;
  }
  raw->Release();
  return ok;
}

} // namespace

int main(int argc, char** argv) {
  std::unique_ptr<QXXmlDocument> doc(QXXmlDocument::Create());
  CInternetSession session(L"consumer");
  WebCommunicate* channel = WebCommunicate::Create(L"http://127.0.0.1:9/wms", &session, false);
  WebServiceClientFactory::ClearErrors();
  bool ok = doc && doc->CreateRootElement(L"Servers", L" /") && channel &&
            !WebServiceClientFactory::ReportErrors(nullptr) && !KeepTempFiles(TempFileWMS);
  if (channel) channel->Release();
  if (argc > 1) ok = AxesAsShipped(argv[1]) && ok;
  std::puts(ok ? "consumer ok" : "consumer failed");
  return ok ? 0 : 1;
}
