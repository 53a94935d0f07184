#pragma once

// The kinds of server list qxws knows, with the root element and the fields
// each kind's entries carry.

namespace qxws {

struct ListKind {
  const char* name;
  const wchar_t* defaultRoot;
  bool geocodeFields;
  bool wfsFields;
};

inline constexpr ListKind kListKinds[] = {{"wms", L"WMSServers", false, false},
                                          {"wfs", L"WFSServers", false, true},
                                          {"geocode", L"GeocodeServers", true, false}};

} // namespace qxws
