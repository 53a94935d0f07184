// The request document: envelope, XLS element, request header and request
// elements, every qualified name made through the object's map.

#include "xls/OrvantaXmlUtilImpl.h"
#include "xls/XlsNames.h"
#include "xls/XlsSteps.h"

#include <quorvex/xml/NameSpaceMap.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

using namespace qx::xls;

namespace {

// Runs one building operation: false on any failing step, nothing escaping.
template <class Steps> bool Build(Steps&& steps) {
  try {
    // Every Require inside the lambda throws StepFailed and lands here; unwinding destroys the
    // lambda's NodePtr locals on the way.
    steps();
    return true;
  } catch (...) {
    return false;
  }
}

} // namespace

// Throws StepFailed instead of returning null, so callers inside Build need no check of their own;
// the map adds `uri` with `prefix` if it does not hold it yet.
std::unique_ptr<QXXmlNode> OrvantaXmlUtilImpl::NewElement(QXXmlDocument* document,
                                                          const wchar_t* localName,
                                                          const wchar_t* uri,
                                                          const wchar_t* prefix) {
  NodePtr element(m_map->CreateElement(document, localName, uri, prefix));
  Require(element != nullptr);
  return element;
}

// Goes through QualifyAttributeName, so a map lacking the schema-instance namespace gets it added
// and declared on `element`; otherwise only the qualified name comes back.
std::wstring OrvantaXmlUtilImpl::TypeAttributeName(QXXmlNode* element) {
  return m_map->QualifyAttributeName(element, Type, SchemaInstanceURI, SchemaInstancePrefix);
}

// Builds the declaration, the SOAP envelope, its body and the XLS element with its version; the
// XLS element reaches the caller through `xlsElement` when that is non-null, and is deleted
// otherwise.
bool OrvantaXmlUtilImpl::CreateRequestEnvelope(QXXmlDocument* document, QXXmlNode** xlsElement) {
  return Build([&] {
    Require(document != nullptr);
    NodePtr declaration(document->CreateProcessingInstruction(DeclarationTarget, DeclarationData));
    Require(declaration != nullptr);
    document->AppendChild(declaration.get());

    NodePtr envelope = NewElement(document, Envelope, SoapURI, SoapPrefix);
    // Declares every map entry, not only SOAP, on the envelope, so prefixed descendants need no
    // declarations of their own.
    Require(m_map->DeclareOn(envelope.get()));
    Require(document->AppendChild(envelope.get()));
    NodePtr body = NewElement(document, Body, SoapURI, SoapPrefix);
    Require(envelope->AppendChild(body.get()));
    // The constructor normally has put the XLS URI into the map, and a held URI keeps its own
    // prefix; the empty prefix matters only when the map has to add it.
    NodePtr xls = NewElement(document, Xls, XlsURI, L"");
    Require(xls->SetAttribute(Version, XlsVersion));
    Require(body->AppendChild(xls.get()));
    HandOver(std::move(xls), xlsElement);
  });
}

// Adds a header element under `xlsElement` that carries the schema-instance type attribute and the
// two credentials.
bool OrvantaXmlUtilImpl::AddRequestHeader(QXXmlDocument* document, QXXmlNode* xlsElement,
                                          const wchar_t* clientName,
                                          const wchar_t* clientPassword) {
  return Build([&] {
    Require(document != nullptr && xlsElement != nullptr);
    NodePtr header = NewElement(document, Header, XlsURI, XlsPrefix);
    const std::wstring typeName = TypeAttributeName(header.get());
    // Yields the type name with the map's XLS prefix, e.g. "xls:RequestHeaderType" when that
    // prefix is xls.
    const std::wstring typeValue =
        m_map->QualifyAttributeName(header.get(), RequestHeaderType, XlsURI, L"");
    Require(header->SetAttribute(typeName.c_str(), typeValue.c_str()));
    Require(header->SetAttribute(ClientName, clientName));
    Require(header->SetAttribute(ClientPassword, clientPassword));
    Require(xlsElement->AppendChild(header.get()));
  });
}

// Finds the XLS element of an existing document first, so a document carrying a SOAP fault or
// lacking an XLS element fails there.
bool OrvantaXmlUtilImpl::AddRequestHeader(QXXmlDocument* document, const wchar_t* clientName,
                                          const wchar_t* clientPassword) {
  QXXmlNode* found = nullptr;
  if (!GetXLSElement(document, &found)) return false;
  // The node found is the caller's to free, so it is owned for the rest of the call.
  const NodePtr xls(found);
  return AddRequestHeader(document, xls.get(), clientName, clientPassword);
}

// Rewrites the credentials on the header already under the XLS element; a document without such a
// header returns false.
bool OrvantaXmlUtilImpl::SetRequestHeaderCredentials(QXXmlDocument* document,
                                                     const wchar_t* clientName,
                                                     const wchar_t* clientPassword) {
  QXXmlNode* found = nullptr;
  if (!GetXLSElement(document, &found)) return false;
  const NodePtr xls(found);
  return Build([&] {
    QXXmlNode* headerRaw = nullptr;
    // The XPath name uses the map's prefix, which GetXLSElement has just made part of the
    // document's selection namespaces.
    const std::wstring headerName = m_map->QualifyName(Header, XlsURI);
    Require(xls->SelectSingleNode(headerName.c_str(), headerRaw));
    const NodePtr header(headerRaw);
    Require(header->SetAttribute(ClientName, clientName));
    Require(header->SetAttribute(ClientPassword, clientPassword));
  });
}

// Appends a request element and its parameters element under `xlsElement`; the parameters element
// goes back through `parameters` so the caller can fill it.
bool OrvantaXmlUtilImpl::AddRequest(QXXmlDocument* document, QXXmlNode* xlsElement,
                                    const wchar_t* methodName, const wchar_t* parametersType,
                                    const wchar_t* parametersTypeURI, int maximumResponses,
                                    QXXmlNode** parameters) {
  return Build([&] {
    Require(document != nullptr && xlsElement != nullptr);
    NodePtr request = NewElement(document, RequestBody, XlsURI, XlsPrefix);
    const std::wstring requestType =
        m_map->QualifyAttributeName(request.get(), RequestType, XlsURI, L"");
    Require(request->SetAttribute(TypeAttributeName(request.get()).c_str(), requestType.c_str()));
    Require(request->SetAttribute(MethodName, methodName));
    // Every request built here gets the same fixed request ID.
    Require(request->SetAttribute(RequestID, FirstRequestID));
    Require(request->SetAttribute(Version, RequestVersion));
    // Zero or a negative count leaves the attribute out; the overload without a count passes -1
    // for that.
    if (maximumResponses > 0)
      Require(request->SetAttributeNumber(MaximumResponses, static_cast<double>(maximumResponses)));
    // Appended before the parameters element is built, so a later failing step returns false with
    // the request element already in the tree.
    Require(xlsElement->AppendChild(request.get()));

    NodePtr parametersElement = NewElement(document, RequestParameters, XlsURI, XlsPrefix);
    const std::wstring typeName = TypeAttributeName(parametersElement.get());
    // The parameters type URI may be new to the map; the empty prefix then makes an entry with
    // prefix "ns" (ns1, ns2 on a clash), and it is declared on this element.
    const std::wstring typeValue = m_map->QualifyAttributeName(
        parametersElement.get(), parametersType, parametersTypeURI, L"");
    Require(parametersElement->SetAttribute(typeName.c_str(), typeValue.c_str()));
    Require(request->AppendChild(parametersElement.get()));
    HandOver(std::move(parametersElement), parameters);
  });
}

bool OrvantaXmlUtilImpl::AddRequest(QXXmlDocument* document, QXXmlNode* xlsElement,
                                    const wchar_t* methodName, const wchar_t* parametersType,
                                    const wchar_t* parametersTypeURI, QXXmlNode** parameters) {
  return AddRequest(document, xlsElement, methodName, parametersType, parametersTypeURI, -1,
                    parameters);
}
