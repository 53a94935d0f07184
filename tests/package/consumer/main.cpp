#include <quorvex/WebServiceUtil.h>

#include <cstdio>
#include <memory>

int main() {
  std::unique_ptr<QXXmlDocument> doc(QXXmlDocument::Create());
  CInternetSession session(L"consumer");
  WebCommunicate* channel = WebCommunicate::Create(L"http://127.0.0.1:9/wms", &session, false);
  WebServiceClientFactory::ClearErrors();
  const bool ok = doc && doc->CreateRootElement(L"Servers", L" /") && channel &&
                  !WebServiceClientFactory::ReportErrors(nullptr) && !KeepTempFiles(TempFileWMS);
  if (channel) channel->Release();
  std::puts(ok ? "consumer ok" : "consumer failed");
  return ok ? 0 : 1;
}
