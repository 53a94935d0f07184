#include "csys/EpsgNameForms.h"

#include <quorvex/csys/CSYSInfo.h>

#include <cwctype>

namespace qx::csys {
namespace {

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::towlower(static_cast<wint_t>(text[i])) != static_cast<wint_t>(prefix[i])) return false;
  return true;
}

bool IsNumber(const std::wstring& text) {
  if (text.empty()) return false;
  for (const wchar_t c : text)
    if (c < L'0' || c > L'9') return false;
  return true;
}

// The code after `prefix`: a version without `separator`, the separator and
// a number. A URN may leave the version empty or out altogether
// ("urn:ogc:def:crs:EPSG::4326", "urn:x-ogc:def:crs:EPSG:4326"); a URI has one.
std::wstring CodeAfter(const std::wstring& name, const std::wstring& prefix, wchar_t separator,
                       bool urn) {
  if (!StartsWithNoCase(name, prefix)) return {};
  const std::wstring rest = name.substr(prefix.size());
  const auto end = rest.find(separator);
  if (end == std::wstring::npos) return urn && IsNumber(rest) ? rest : std::wstring();
  if (end == 0 && !urn) return {};
  const std::wstring code = rest.substr(end + 1);
  return IsNumber(code) ? code : std::wstring();
}

} // namespace

std::wstring AsAuthorityCode(const std::wstring& name) {
  struct Form {
    const wchar_t* prefix; // lower case
    wchar_t separator;
    bool urn;
  };
  static const Form forms[] = {
      {L"urn:ogc:def:crs:epsg:", L':', true},
      {L"urn:x-ogc:def:crs:epsg:", L':', true},
      {L"http://www.opengis.net/def/crs/epsg/", L'/', false},
      {L"https://www.opengis.net/def/crs/epsg/", L'/', false},
  };
  for (const Form& form : forms) {
    const std::wstring code = CodeAfter(name, form.prefix, form.separator, form.urn);
    if (!code.empty()) return L"EPSG:" + code;
  }
  return name;
}

} // namespace qx::csys

bool QXIsFirstAxisNorthSouthForName(CSYSInfo* info, const wchar_t* name) {
  try {
    if (!info) return false;
    // A URN or URI of an EPSG code is longer than the 31 characters a code
    // keeps, so it becomes its "EPSG:code" name before the call cuts it.
    if (!name) return info->IsFirstAxisNorthSouth(name);
    return info->IsFirstAxisNorthSouth(qx::csys::AsAuthorityCode(name).c_str());
  } catch (...) {
    return false;
  }
}
