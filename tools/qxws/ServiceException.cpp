#include "ServiceException.h"

#include <quorvex/utility/Tovek.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <memory>
#include <string>

namespace qxws {
namespace {

// The tool's own source identifier for the reports it files.
constexpr GUID kToolSource = {
    0x5d0c7e21, 0x8a3b, 0x4f61, {0x9c, 0x2e, 0x41, 0x7a, 0x0b, 0x93, 0xd5, 0x68}};

std::wstring Trimmed(std::wstring text) {
  const auto first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return {};
  const auto last = text.find_last_not_of(L" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool IsExceptionRoot(const std::wstring& localName) {
  return localName == L"ServiceExceptionReport" || localName == L"ExceptionReport";
}

} // namespace

bool IsServiceException(QXXmlDocument* document, bool& accessDenied) {
  QXXmlNode* rawRoot = nullptr;
  if (!document || !document->GetDocumentElement(rawRoot)) return false;
  std::unique_ptr<QXXmlNode> root(rawRoot);
  std::wstring name;
  root->GetName(name);
  const std::wstring localName = name.substr(name.find(L':') + 1);
  // An HTML page that happens to be well-formed is no answer either.
  if (localName == L"html" || localName == L"HTML") {
    std::wstring text;
    root->GetText(text);
    Tovek::SetError(Tovek::ErrorLevelError,
                    L"The server answered with an HTML page rather than a service document:\n^0",
                    kToolSource, 2, Trimmed(text).c_str());
    return true;
  }
  if (!IsExceptionRoot(localName)) return false;

  // Each exception's code and text; the namespaces differ between versions,
  // so the names are matched by their local part.
  std::wstring texts;
  QXXmlNodeList* rawList = nullptr;
  if (root->SelectNodes(L"*[local-name()='ServiceException' or local-name()='Exception']",
                        rawList)) {
    std::unique_ptr<QXXmlNodeList> exceptions(rawList);
    QXXmlNode* rawException = nullptr;
    while (exceptions->NextNode(rawException)) {
      std::unique_ptr<QXXmlNode> exception(rawException);
      std::wstring code, text;
      if (!exception->GetAttribute(L"code", code)) exception->GetAttribute(L"exceptionCode", code);
      exception->GetText(text);
      if (code == L"AccessDenied" || code == L"Forbidden") accessDenied = true;
      std::wstring line = Trimmed(text);
      if (!code.empty()) line = code + (line.empty() ? L"" : L": " + line);
      if (!line.empty()) texts += (texts.empty() ? L"" : L"\n") + line;
    }
  }
  Tovek::SetError(Tovek::ErrorLevelError, L"The server answered with a service exception:\n^0",
                  kToolSource, 1, texts.c_str());
  return true;
}

} // namespace qxws
