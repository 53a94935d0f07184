/*
 * Holds the wide-string element and attribute names that the reader, writer, updater and key index
 * of the server list share, so each part names the same children.
 */
#pragma once

// Element and attribute names of the server list file.
namespace qx::names {
inline constexpr const wchar_t* Server = L"Server";
inline constexpr const wchar_t* Http = L"HTTP";
inline constexpr const wchar_t* Description = L"Description";
inline constexpr const wchar_t* UserID = L"UserID";
inline constexpr const wchar_t* Password = L"Password";
// An attribute on a text child, such as Password, that gives the encryption method number.
// ReadEntry treats only the value "1" as encrypted.
inline constexpr const wchar_t* Encryption = L"encryption";
inline constexpr const wchar_t* Timeouts = L"Timeouts";
inline constexpr const wchar_t* Connect = L"Connect";
inline constexpr const wchar_t* Receive = L"Receive";
inline constexpr const wchar_t* Send = L"Send";
// These are paths, not element names: reads go through the Timeouts element, whose children are
// written under the names Connect, Receive and Send.
inline constexpr const wchar_t* TimeoutsConnect = L"Timeouts/Connect";
inline constexpr const wchar_t* TimeoutsSend = L"Timeouts/Send";
inline constexpr const wchar_t* TimeoutsReceive = L"Timeouts/Receive";
inline constexpr const wchar_t* GeocodeService = L"GeocodeService";
inline constexpr const wchar_t* GeocodeServiceName = L"GeocodeServiceName";
inline constexpr const wchar_t* WFSVersion = L"WFSVersion";
inline constexpr const wchar_t* PixelLimits = L"PixelLimits";
inline constexpr const wchar_t* Width = L"Width";
inline constexpr const wchar_t* Height = L"Height";
// These are paths as well: reads go through PixelLimits, whose children are written as Width and
// Height.
inline constexpr const wchar_t* PixelLimitsWidth = L"PixelLimits/Width";
inline constexpr const wchar_t* PixelLimitsHeight = L"PixelLimits/Height";
inline constexpr const wchar_t* TokenUrl = L"TokenUrl";
inline constexpr const wchar_t* TokenKind = L"TokenKind";
inline constexpr const wchar_t* TokenScope = L"TokenScope";
inline constexpr const wchar_t* TokenClientId = L"TokenClientId";
inline constexpr const wchar_t* ClientCertificate = L"ClientCertificate";
inline constexpr const wchar_t* OverrideCoordinateOrder = L"OverrideCoordinateOrder";
inline constexpr const wchar_t* Default = L"Default";
// A Default element inside a Server marks that entry. FindDefaultEntry returns the parent of the
// first match.
inline constexpr const wchar_t* ServerDefault = L"Server/Default";
inline constexpr const wchar_t* Version = L"version";
inline constexpr const wchar_t* FileVersion = L"1.0";
} // namespace qx::names
