/*
 * Gathers the wide-string constants shared by the request builders, the answer readers and the
 * namespace setup, so that every file spells each name the same way.
 */
#pragma once

// The namespaces, element and attribute words and fixed values of the
// location-service protocol.

namespace qx::xls {

// These four URIs are what the utility's constructor puts into the namespace map, each paired with
// the prefix below.
inline constexpr const wchar_t* SoapURI = L"http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const wchar_t* SchemaURI = L"http://www.w3.org/2001/XMLSchema";
inline constexpr const wchar_t* SchemaInstanceURI = L"http://www.w3.org/2001/XMLSchema-instance";
inline constexpr const wchar_t* XlsURI = L"http://www.opengis.net/xls";

// Prefixes are only proposals: a map that already holds the URI keeps its own prefix, and a
// clashing prefix is renumbered.
inline constexpr const wchar_t* SoapPrefix = L"soapenv";
inline constexpr const wchar_t* SchemaPrefix = L"xsd";
inline constexpr const wchar_t* SchemaInstancePrefix = L"xsi";
inline constexpr const wchar_t* XlsPrefix = L"xls";

// Request words.
inline constexpr const wchar_t* Envelope = L"Envelope";
inline constexpr const wchar_t* Body = L"Body";
inline constexpr const wchar_t* Xls = L"XLS";
// The leading underscore is part of these element names as they are sent.
inline constexpr const wchar_t* Header = L"_Header";
inline constexpr const wchar_t* RequestBody = L"_Body";
inline constexpr const wchar_t* RequestParameters = L"_RequestParameters";
inline constexpr const wchar_t* RequestHeaderType = L"RequestHeaderType";
inline constexpr const wchar_t* RequestType = L"RequestType";
// Local part of the schema-instance type attribute; its prefix comes from the map.
inline constexpr const wchar_t* Type = L"type";
inline constexpr const wchar_t* Version = L"version";
inline constexpr const wchar_t* ClientName = L"clientName";
inline constexpr const wchar_t* ClientPassword = L"clientPassword";
inline constexpr const wchar_t* MethodName = L"methodName";
inline constexpr const wchar_t* RequestID = L"requestID";
inline constexpr const wchar_t* MaximumResponses = L"maximumResponses";
// XlsVersion goes on the XLS element, RequestVersion on each request element.
inline constexpr const wchar_t* XlsVersion = L"1.1";
inline constexpr const wchar_t* FirstRequestID = L"1";
inline constexpr const wchar_t* RequestVersion = L"Orvanta4.0";
// Target and data of the processing instruction that starts every request document.
inline constexpr const wchar_t* DeclarationTarget = L"xml";
inline constexpr const wchar_t* DeclarationData = L"version='1.0' encoding='utf-8'";

// Answer words.
inline constexpr const wchar_t* Fault = L"Fault";
// Looked up by these names under the fault element, without a namespace.
inline constexpr const wchar_t* FaultCode = L"faultcode";
inline constexpr const wchar_t* FaultString = L"faultstring";
// Compared case-insensitively with the whole faultcode text.
inline constexpr const wchar_t* DeniedFaultCode = L"soapenv:10007.msg.peer.site.denied";
inline constexpr const wchar_t* VersionInfoRoot = L"VersionInfo";
inline constexpr const wchar_t* ServiceElement = L"Service";
inline constexpr const wchar_t* VersionElement = L"Version";
inline constexpr const wchar_t* LocationUtilityService = L"LocationUtility";
inline constexpr const wchar_t* RouteService = L"Route";
inline constexpr const wchar_t* AuthenticateQuery = L"?emx=authenticate&user=";
inline constexpr const wchar_t* PasswordQuery = L"&password=";

// Payload constraints.
inline constexpr const wchar_t* PayloadConstraintsQuery = L"?PayloadConstraints";
// Expected root name of the payload-constraints answer; the three attribute words below are each
// required on every Constraint element.
inline constexpr const wchar_t* PayloadConstraintsRoot = L"PayloadConstraints";
inline constexpr const wchar_t* ConstraintElement = L"Constraint";
inline constexpr const wchar_t* ConstraintID = L"ID";
inline constexpr const wchar_t* ConstraintValue = L"value";
inline constexpr const wchar_t* ConstraintDescription = L"description";

} // namespace qx::xls
