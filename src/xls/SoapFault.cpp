// SOAP faults in answers: the fault rule shared by the envelope readers, and
// isSoapFault.

#include "xls/SoapFault.h"

#include "frame/ErrorMessages.h"
#include "frame/ModuleErrors.h"
#include "xls/XlsNames.h"
#include "xls/XlsSteps.h"

#include <quorvex/utility/Tovek.h>
#include <quorvex/xls/OrvantaXmlUtil.h>
#include <quorvex/xml/XmlReader.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <memory>

namespace qx::xls {

namespace {

// Case-insensitive comparison of the whole code text, prefix included, with the fixed denied code.
bool IsDeniedCode(const std::wstring& code) {
  return Tovek::striequ(code.c_str(), DeniedFaultCode);
}

// Empty when the child is missing or its text cannot be read, so callers can tell an absent fault
// string from an empty one.
std::optional<std::wstring> ChildText(QXXmlNode* parent, const wchar_t* name) {
  QXXmlNode* raw = nullptr;
  if (!parent->SelectSingleNode(name, raw)) return std::nullopt;
  const NodePtr child(raw);
  std::wstring text;
  if (!child->GetText(text)) return std::nullopt;
  return text;
}

// The text of the reader's child `name` in no namespace; the reader stays on
// the child when there is one (`entered`).
std::optional<std::wstring> ChildText(XmlReader& reader, const wchar_t* name, bool& entered) {
  QXXmlNode* child = nullptr;
  // `entered` is set even when reading the text then fails, so the caller knows it must step back
  // up.
  entered = reader.MoveToChild(name, nullptr, &child);
  std::wstring text;
  if (!entered || !child || !child->GetText(text)) return std::nullopt;
  return text;
}

} // namespace

// A denied code wins and the fault string is not read at all; any other code, or none, leads to
// reading the fault string.
FaultFinding ReadFault(QXXmlNode* fault) {
  FaultFinding finding;
  const auto code = ChildText(fault, FaultCode);
  if (code && IsDeniedCode(*code)) {
    finding.authenticationFailed = true;
    return finding;
  }
  finding.faultString = ChildText(fault, FaultString);
  return finding;
}

FaultFinding ReadFault(XmlReader& reader) {
  FaultFinding finding;
  bool entered = false;
  const auto code = ChildText(reader, FaultCode, entered);
  if (code && IsDeniedCode(*code)) {
    finding.authenticationFailed = true;
    return finding;
  }
  // After the code child was entered, the reader must be back on the fault before it looks for the
  // fault-string sibling.
  if (entered) reader.MoveToParent();
  finding.faultString = ChildText(reader, FaultString, entered);
  return finding;
}

// Authentication refusal becomes error 10, any other fault string error 1 carrying that text; a
// finding with neither returns without throwing, so callers follow it with Fail().
void ThrowFaultReport(const FaultFinding& finding) {
  if (finding.authenticationFailed) throw Tovek::QXError(10, msg::AuthenticationFailed);
  if (finding.faultString) throw Tovek::QXError(1, msg::SystemText, finding.faultString->c_str());
}

bool MoveToBody(XmlReader& reader) {
  QXXmlNode* root = nullptr;
  std::wstring name;
  if (!reader.GetCurrentNode(root) || !root || !root->GetName(name)) return false;
  // Only checks that the root's name contains the envelope word, so any prefix passes, as would a
  // longer name that contains it.
  if (name.find(Envelope) == std::wstring::npos) return false;
  if (!reader.MoveToChild(Body, SoapURI, nullptr)) return false;
  QXXmlNode* body = nullptr;
  return reader.GetCurrentNode(body) && body;
}

} // namespace qx::xls

// True whenever the body holds a fault, whatever it says, after filing the module error for it;
// false when there is no fault or reading fails. authenticationFailed is cleared first.
bool OrvantaXmlUtil::isSoapFault(QXXmlDocument* document, bool& authenticationFailed) {
  using namespace qx::xls;
  authenticationFailed = false;
  try {
    const std::unique_ptr<XmlReader> reader(XmlReader::Create(document, XlsURI));
    if (!reader || !MoveToBody(*reader)) return false;
    if (!reader->MoveToChild(Fault, SoapURI, nullptr)) return false;
    const FaultFinding finding = ReadFault(*reader);
    if (finding.authenticationFailed) {
      authenticationFailed = true;
      SetModuleError(4, 10, qx::msg::AuthenticationFailed, nullptr, nullptr);
    } else if (finding.faultString) {
      SetModuleError(4, 1, qx::msg::SystemText, finding.faultString->c_str(), nullptr);
    }
    return true;
  } catch (...) {
    return false;
  }
}
