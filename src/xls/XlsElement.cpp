// Finding the XLS element of an answer, by document or through a reader.

#include "xls/OrvantaXmlUtilImpl.h"
#include "xls/SoapFault.h"
#include "xls/XlsNames.h"
#include "xls/XlsSteps.h"

#include "frame/ModuleErrors.h"

#include <quorvex/xml/NameSpaceMap.h>
#include <quorvex/xml/XmlReader.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

using namespace qx::xls;

// Returns the XLS element inside the SOAP body for the caller to free; a fault in the body becomes
// an error record stored through SetQXError, and false is returned.
bool OrvantaXmlUtilImpl::GetXLSElement(QXXmlDocument* document, QXXmlNode** xlsElement) {
  try {
    Require(document != nullptr && xlsElement != nullptr);
    *xlsElement = nullptr;
    QXXmlNode* rootRaw = nullptr;
    Require(document->GetDocumentElement(rootRaw) && rootRaw);
    NodePtr root(rootRaw);
    // The answer's own prefixes join the map (and shape later requests);
    // XPath below resolves the map's prefixes.
    m_map->AddFromNode(root.get());
    // Must follow AddFromNode so that the XPath namespaces include the answer's own declarations,
    // which every QualifyName below relies on.
    document->SetProperty(L"SelectionNamespaces", m_map->GetSelectionNamespaces().c_str());
    std::wstring name;
    Require(root->GetName(name) && name.find(Envelope) != std::wstring::npos);

    QXXmlNode* bodyRaw = nullptr;
    const bool hasBody = root->SelectSingleNode(m_map->QualifyName(Body, SoapURI).c_str(), bodyRaw);
    root.reset();
    Require(hasBody);
    const NodePtr body(bodyRaw);
    QXXmlNode* faultRaw = nullptr;
    if (body->SelectSingleNode(m_map->QualifyName(Fault, SoapURI).c_str(), faultRaw)) {
      const NodePtr fault(faultRaw);
      ThrowFaultReport(ReadFault(fault.get()));
      // Reached when the fault has neither the denied code nor a fault string; it is still a
      // failure.
      Fail();
    }
    // A body without an XLS element gives false here.
    return body->SelectSingleNode(m_map->QualifyName(Xls, XlsURI).c_str(), *xlsElement);
  } catch (const Tovek::QXError& report) {
    SetQXError(report);
    return false;
  } catch (...) {
    return false;
  }
}

// Leaves the reader on the XLS element on success, with the same fault rules as GetXLSElement
// applied through the reader.
bool OrvantaXmlUtil::GetXLSNode(XmlReader* reader) {
  try {
    Require(reader != nullptr && MoveToBody(*reader));
    if (reader->MoveToChild(Fault, SoapURI, nullptr)) {
      ThrowFaultReport(ReadFault(*reader));
      Fail();
    }
    return reader->MoveToChild(Xls, XlsURI, nullptr);
  } catch (const Tovek::QXError& report) {
    SetQXError(report);
    return false;
  } catch (...) {
    return false;
  }
}
