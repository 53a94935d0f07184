// The version-information document: which service, at which version.

#include "xls/XlsNames.h"
#include "xls/XlsSteps.h"

#include <quorvex/xls/OrvantaXmlUtil.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <cwctype>
#include <string_view>

using namespace qx::xls;

namespace {

// The decimal number at the start of `text` after blanks and an optional
// sign, up to the first character that is not a digit; 0 when there is none.
std::int32_t LeadingNumber(std::wstring_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  std::int32_t value = 0;
  // At most three characters are ever read, so the value cannot overflow.
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
    value = value * 10 + (text[i] - L'0');
  return negative ? -value : value;
}

std::wstring ChildText(QXXmlNode* parent, const wchar_t* name) {
  QXXmlNode* raw = nullptr;
  Require(parent->SelectSingleNode(name, raw));
  const NodePtr child(raw);
  std::wstring text;
  Require(child->GetText(text));
  return text;
}

} // namespace

bool OrvantaXmlUtil::VersionInfoResponse(QXXmlDocument* document, VersionInfo& version,
                                         ServiceType& service) {
  try {
    Require(document != nullptr);
    QXXmlNode* rootRaw = nullptr;
    Require(document->GetDocumentElement(rootRaw) && rootRaw);
    const NodePtr root(rootRaw);
    std::wstring name;
    Require(root->GetName(name) && name == VersionInfoRoot);

    const std::wstring serviceWord = ChildText(root.get(), ServiceElement);
    if (serviceWord == LocationUtilityService)
      service = LocationUtility;
    else if (serviceWord == RouteService)
      service = Route;
    else
      Fail();

    const std::wstring text = ChildText(root.get(), VersionElement);
    const std::wstring_view versionText(text);
    version.major = LeadingNumber(versionText.substr(0, 3));
    Require(versionText.size() >= 3);
    version.minor = versionText.size() > 3 ? LeadingNumber(versionText.substr(3, 1)) : 0;
    return version.major > 3;
  } catch (...) {
    return false;
  }
}
