#pragma once

// Requests to and answers from the location-services server: XLS messages
// in SOAP 1.1 envelopes, SOAP faults, version information, authentication,
// payload constraints and unit words.
//
// Every qualified name of a request is made through the object's namespace
// map, so the prefixes in the documents are those the map holds. Node
// objects handed out through an out-parameter belong to the caller, who
// deletes them; deleting one never removes the element from its document.
// Nothing here lets an exception escape; failures show as false or null.

#include <quorvex/Export.h>
#include <quorvex/transport/WebCommunicate.h>
#include <quorvex/xls/ConstraintList.h>
#include <quorvex/xls/OrvantaUnits.h>

#include <cstdint>

class NameSpaceMap;
class QXXmlDocument;
class QXXmlNode;
class XmlReader;

class QX_EXPORT OrvantaXmlUtil {
public:
  struct VersionInfo {
    std::int32_t major;
    std::int32_t minor;
  };
  enum ServiceType { LocationUtility = 0, Route = 1 };

  // An object with a namespace map of its own. Null when memory runs out.
  static OrvantaXmlUtil* Create();
  // An object working through the caller's map, which must outlive it (null:
  // as Create()). The map gains the protocol namespaces it lacks
  // ("soapenv", "xsd", "xsi", "xls"); a namespace it already binds keeps the
  // caller's prefix.
  static OrvantaXmlUtil* Create(NameSpaceMap* map);

  // Deletes the map when it is the object's own.
  virtual ~OrvantaXmlUtil();
  virtual NameSpaceMap* GetNameSpaceMap() = 0;
  // Lays down the XML declaration, the envelope (declaring every namespace
  // of the map), its body and the XLS element in an empty document; the XLS
  // element goes to `xlsElement` when that is not null.
  virtual bool CreateRequestEnvelope(QXXmlDocument* document, QXXmlNode** xlsElement) = 0;
  // Appends the request header with the client's credentials to the XLS
  // element. The password goes into the document as the protocol wants it,
  // in plain text.
  virtual bool AddRequestHeader(QXXmlDocument* document, QXXmlNode* xlsElement,
                                const wchar_t* clientName, const wchar_t* clientPassword) = 0;
  // The same on the XLS element that GetXLSElement finds.
  virtual bool AddRequestHeader(QXXmlDocument* document, const wchar_t* clientName,
                                const wchar_t* clientPassword) = 0;
  // Replaces the credentials of the document's request header.
  virtual bool SetRequestHeaderCredentials(QXXmlDocument* document, const wchar_t* clientName,
                                           const wchar_t* clientPassword) = 0;
  // Appends a request (`_Body`, with `maximumResponses` only when positive)
  // and its parameters element, typed `parametersType` in the namespace
  // `parametersTypeURI`; the parameters element, for the caller to fill, goes
  // to `parameters` when that is not null.
  virtual bool AddRequest(QXXmlDocument* document, QXXmlNode* xlsElement, const wchar_t* methodName,
                          const wchar_t* parametersType, const wchar_t* parametersTypeURI,
                          int maximumResponses, QXXmlNode** parameters) = 0;
  virtual bool AddRequest(QXXmlDocument* document, QXXmlNode* xlsElement, const wchar_t* methodName,
                          const wchar_t* parametersType, const wchar_t* parametersTypeURI,
                          QXXmlNode** parameters) = 0;
  // The XLS element of a SOAP envelope, into `xlsElement` (required). The
  // envelope's declarations join the object's map. A SOAP fault fails and
  // is reported: code 10 when the server refused the credentials, otherwise
  // code 1 with the fault string (nothing when there is none).
  virtual bool GetXLSElement(QXXmlDocument* document, QXXmlNode** xlsElement) = 0;

  // Moves a reader standing on an envelope's root down to its XLS element;
  // faults fail and are reported as by GetXLSElement.
  static bool GetXLSNode(XmlReader* reader);
  // True when the document is a SOAP envelope whose body holds a fault; the
  // fault is reported, and `authenticationFailed` says whether it is the
  // refused-credentials fault.
  static bool isSoapFault(QXXmlDocument* document, bool& authenticationFailed);
  // Reads a version-information document; true when it names a known
  // service at a major version above 3. The out values are written as they
  // are read, even when a later step fails.
  static bool VersionInfoResponse(QXXmlDocument* document, VersionInfo& version,
                                  ServiceType& service);
  // Asks the server whether it knows the user ID and password, with a GET
  // of the transport's URL and "?emx=authenticate&user=...&password=..."
  // (both values percent-encoded as UTF-8; no password part for a null
  // password). True at once, with nothing sent, for a null or empty user ID;
  // otherwise the transport's result, and `status` (when not null) its
  // request status. Reports show the transport's URL, never the query.
  static bool Authenticate(WebCommunicate* web, const wchar_t* userID, const wchar_t* password,
                           WebCommunicate::eRequestStatus* status);
  // Fetches "?PayloadConstraints" through the transport and reads it. On
  // return `constraints` is null or a list the caller owns, possibly holding
  // the constraints read before a failure.
  static bool PayloadConstraints(WebCommunicate* web, ConstraintList*& constraints);

  // Unit words. Requests and answers use abbreviations ("KM", "SEC", "MPH");
  // payload constraints use lower-case words ("kilometer", "second"). A value
  // outside its enumeration gives null. A word is matched without regard to
  // case against its own vocabulary only; no match gives false and leaves
  // `unit` as it was.
  static const wchar_t* DistanceUnitToString(OrvantaUnits::eDistanceUnit unit);
  static const wchar_t* TimeUnitToString(OrvantaUnits::eTimeUnit unit);
  static const wchar_t* SpeedUnitToString(OrvantaUnits::eSpeedUnit unit);
  static const wchar_t* ConstraintDistanceUnitToString(OrvantaUnits::eDistanceUnit unit);
  static const wchar_t* ConstraintTimeUnitToString(OrvantaUnits::eTimeUnit unit);
  static bool StringToDistanceUnit(OrvantaUnits::eDistanceUnit& unit, const wchar_t* word);
  static bool StringToTimeUnit(OrvantaUnits::eTimeUnit& unit, const wchar_t* word);
  static bool StringToSpeedUnit(OrvantaUnits::eSpeedUnit& unit, const wchar_t* word);
  static bool StringToConstrainDistanceUnit(OrvantaUnits::eDistanceUnit& unit, const wchar_t* word);
  static bool StringToConstraintTimeUnit(OrvantaUnits::eTimeUnit& unit, const wchar_t* word);
};
