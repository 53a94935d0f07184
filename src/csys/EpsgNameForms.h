#pragma once

#include <string>

namespace qx::csys {

// Capabilities name an EPSG coordinate system in other forms besides
// "EPSG:4326": the OGC URN "urn:ogc:def:crs:EPSG::4326" (with a version
// between the colons or none, or "urn:x-ogc:"), and the HTTP URI
// "http://www.opengis.net/def/crs/EPSG/0/4326". Such a name, compared
// without regard to case, becomes "EPSG:" and its code; any other name is
// handed back as it is.
std::wstring AsAuthorityCode(const std::wstring& name);

} // namespace qx::csys
