/*
 * Creates the XLS utility object and prepares its namespace map. The object either borrows the
 * caller's map or owns one it makes itself. It then puts the SOAP, schema, schema-instance and XLS
 * namespaces into whichever map it uses, leaving out any that are already there.
 */
#include "xls/OrvantaXmlUtilImpl.h"

#include "xls/XlsNames.h"

#include <quorvex/xml/NameSpaceInfo.h>
#include <quorvex/xml/NameSpaceMap.h>

#include <new>

OrvantaXmlUtil* OrvantaXmlUtil::Create() {
  return Create(nullptr);
}

OrvantaXmlUtil* OrvantaXmlUtil::Create(NameSpaceMap* map) {
  // Any exception from construction, eCreateError included, becomes a null return.
  try {
    return new OrvantaXmlUtilImpl(map);
  } catch (...) {
    return nullptr;
  }
}

OrvantaXmlUtil::~OrvantaXmlUtil() = default;

OrvantaXmlUtilImpl::OrvantaXmlUtilImpl(NameSpaceMap* map) : m_map(map) {
  if (!m_map) {
    m_ownedMap.reset(NameSpaceMap::Create());
    if (!m_ownedMap) throw CreateFailed;
    m_map = m_ownedMap.get();
  }
  using namespace qx::xls;
  const struct {
    const wchar_t* uri;
    const wchar_t* prefix;
  } protocol[] = {{SoapURI, SoapPrefix},
                  {SchemaURI, SchemaPrefix},
                  {SchemaInstanceURI, SchemaInstancePrefix},
                  {XlsURI, XlsPrefix}};
  for (const auto& ns : protocol) {
    NameSpaceInfo* held = nullptr;
    // A URI already in the map is left as it is, so a caller's map keeps its own prefix for it.
    if (m_map->FindByURI(held, ns.uri)) continue;
    std::unique_ptr<NameSpaceInfo> entry(NameSpaceInfo::Create(ns.prefix, ns.uri));
    if (!entry) throw CreateFailed;
    // NOLINTNEXTLINE(bugprone-unused-return-value): the map owns the entry now
    if (m_map->Add(entry.get())) entry.release();
  }
}

OrvantaXmlUtilImpl::~OrvantaXmlUtilImpl() = default;
