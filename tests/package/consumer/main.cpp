#include <quorvex/WebServiceUtil.h>

#include <cstdio>
#include <memory>

int main() {
  std::unique_ptr<QXXmlDocument> doc(QXXmlDocument::Create());
  if (!doc || !doc->CreateRootElement(L"Servers", L" /")) return 1;
  WebServiceClientFactory::ClearErrors();
  const bool none = !WebServiceClientFactory::ReportErrors(nullptr);
  std::puts(none && !KeepTempFiles(TempFileWMS) ? "consumer ok" : "consumer failed");
  return none ? 0 : 1;
}
