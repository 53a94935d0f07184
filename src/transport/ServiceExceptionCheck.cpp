// The ready-made response check: the exception reports of map and feature
// services, and HTML pages that parse as XML, each refused with one report.

#include <quorvex/transport/ServiceExceptionCheck.h>
#include <quorvex/transport/WebCommunicate.h>

#include "frame/ErrorMessages.h"
#include "frame/ModuleErrors.h"

#include <quorvex/xmldoc/QXXmlDocument.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

static_assert(std::is_same_v<decltype(&QXServiceExceptionCheck), ResponseValidator>);

namespace {

// The versions differ in their namespaces (none for WMS 1.1.1, the OGC one
// for WMS 1.3.0, three OWS ones for the feature services), so elements are
// matched by their local names under any namespace of the OGC or none.
constexpr const wchar_t* kExceptionReport =
    L"self::*[(local-name()='ServiceExceptionReport' or local-name()='ExceptionReport')"
    L" and (namespace-uri()='' or starts-with(namespace-uri(),'http://www.opengis.net/'))]";
constexpr const wchar_t* kExceptions =
    L"*[local-name()='ServiceException' or local-name()='Exception']";
constexpr const wchar_t* kExceptionTexts = L"*[local-name()='ExceptionText']";
constexpr const wchar_t* kHtmlPage = L"self::*[translate(local-name(),'HTML','html')='html']";
constexpr const wchar_t* kHtmlBody = L"*[translate(local-name(),'BODY','body')='body']";

constexpr std::array<const wchar_t*, 4> kAccessDeniedCodes = {L"AccessDenied", L"AccessForbidden",
                                                              L"Forbidden", L"NotAuthorized"};

std::wstring Trimmed(const std::wstring& text) {
  const auto first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return {};
  const auto last = text.find_last_not_of(L" \t\r\n");
  return text.substr(first, last - first + 1);
}

void AppendLine(std::wstring& lines, const std::wstring& line) {
  if (line.empty()) return;
  if (!lines.empty()) lines += L'\n';
  lines += line;
}

bool SameIgnoringCase(const std::wstring& a, const wchar_t* b) {
  const std::wstring other = b;
  return std::equal(a.begin(), a.end(), other.begin(), other.end(), [](wchar_t x, wchar_t y) {
    return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
  });
}

std::unique_ptr<QXXmlNode> SelectOne(QXXmlNode& context, const wchar_t* xpath) {
  QXXmlNode* node = nullptr;
  if (!context.SelectSingleNode(xpath, node)) return nullptr;
  return std::unique_ptr<QXXmlNode>(node);
}

std::unique_ptr<QXXmlNodeList> SelectAll(QXXmlNode& context, const wchar_t* xpath) {
  QXXmlNodeList* nodes = nullptr;
  if (!context.SelectNodes(xpath, nodes)) return nullptr;
  return std::unique_ptr<QXXmlNodeList>(nodes);
}

std::wstring TextOf(QXXmlNode& node) {
  std::wstring text;
  node.GetText(text);
  return Trimmed(text);
}

// An OWS exception holds its texts in ExceptionText children; a WMS one is
// its own text.
std::wstring ExceptionText(QXXmlNode& exception) {
  std::wstring texts;
  bool hasTextElements = false;
  if (auto list = SelectAll(exception, kExceptionTexts)) {
    QXXmlNode* raw = nullptr;
    while (list->NextNode(raw)) {
      std::unique_ptr<QXXmlNode> text(raw);
      hasTextElements = true;
      AppendLine(texts, TextOf(*text));
    }
  }
  return hasTextElements ? texts : TextOf(exception);
}

// "code (locator): text", leaving out what the exception does not give.
std::wstring ExceptionLine(QXXmlNode& exception, bool& accessDenied) {
  std::wstring code, locator;
  if (!exception.GetAttribute(L"code", code)) exception.GetAttribute(L"exceptionCode", code);
  exception.GetAttribute(L"locator", locator);
  code = Trimmed(code);
  locator = Trimmed(locator);
  for (const wchar_t* denied : kAccessDeniedCodes)
    if (SameIgnoringCase(code, denied)) accessDenied = true;

  std::wstring line = code;
  if (!locator.empty()) line += (line.empty() ? L"(" : L" (") + locator + L")";
  const std::wstring text = ExceptionText(exception);
  if (!text.empty()) line += (line.empty() ? L"" : L": ") + text;
  return line;
}

void ReportExceptions(QXXmlNode& report, bool& accessDenied) {
  std::wstring lines;
  if (auto list = SelectAll(report, kExceptions)) {
    QXXmlNode* raw = nullptr;
    while (list->NextNode(raw)) {
      std::unique_ptr<QXXmlNode> exception(raw);
      AppendLine(lines, ExceptionLine(*exception, accessDenied));
    }
  }
  SetModuleError(4, 12, qx::msg::ServiceException, lines.c_str(), nullptr);
}

void ReportHtmlPage(QXXmlNode& page) {
  auto body = SelectOne(page, kHtmlBody);
  const std::wstring text = TextOf(body ? *body : page);
  SetModuleError(4, 5, qx::msg::HtmlResponse, text.c_str(), nullptr);
}

} // namespace

bool QXServiceExceptionCheck(QXXmlDocument* document, bool& accessDenied) {
  try {
    QXXmlNode* rawRoot = nullptr;
    if (!document || !document->GetDocumentElement(rawRoot) || !rawRoot) return false;
    std::unique_ptr<QXXmlNode> root(rawRoot);
    if (SelectOne(*root, kExceptionReport)) {
      ReportExceptions(*root, accessDenied);
      return true;
    }
    if (SelectOne(*root, kHtmlPage)) {
      ReportHtmlPage(*root);
      return true;
    }
    return false;
  } catch (const std::bad_alloc&) {
    throw; // as everywhere in the transport, memory exhaustion reaches the caller
  } catch (...) {
    return false;
  }
}
