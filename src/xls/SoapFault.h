#pragma once

// What a SOAP fault says: the refused-credentials code, or a fault string.

#include <optional>
#include <string>

class QXXmlNode;
class XmlReader;

namespace qx::xls {

struct FaultFinding {
  bool authenticationFailed = false;
  std::optional<std::wstring> faultString; // read only when the code is another
};

// The fault's children found by XPath under the fault element.
FaultFinding ReadFault(QXXmlNode* fault);
// The same through a reader standing on the fault element, which it leaves
// on the fault or one of its children.
FaultFinding ReadFault(XmlReader& reader);

// The report of a finding, carried as the error record that the envelope
// readers throw and file at their edge; nothing for a fault that says
// neither.
void ThrowFaultReport(const FaultFinding& finding);

// Steps a reader standing on an envelope's root down to its body; false
// when the root is no envelope or has no body.
bool MoveToBody(XmlReader& reader);

} // namespace qx::xls
