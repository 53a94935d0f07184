/*
 * Reads, sets, removes and lists an element's attributes by qualified name, treating "xmlns" and
 * "xmlns:p" as the element's own namespace declarations rather than attributes. A declaration set
 * here is rewritten or added on nsDef, and then SettleNamespaces moves names in the subtree into
 * it. A prefixed attribute joins its prefix's in-scope namespace; without a non-empty binding it
 * is stored under its full name.
 */
#include "Attributes.h"

#include "Namespaces.h"

namespace qx::xmldoc {

namespace {

// For "xmlns" and "xmlns:p": true, with the prefix (empty for the default).
bool IsDeclarationName(const std::string& name, std::string& prefix) {
  if (name == "xmlns") {
    prefix.clear();
    return true;
  }
  if (name.starts_with("xmlns:")) {
    // "xmlns:a" gives "a"; "xmlns:" alone gives an empty prefix, the same as the default.
    prefix = name.substr(6);
    return true;
  }
  return false;
}

xmlNs* FindOwnDeclaration(xmlNode* element, const std::string& prefix) {
  // libxml2 gives the default declaration a null prefix.
  const xmlChar* wanted = prefix.empty() ? nullptr : X(prefix.c_str());
  for (xmlNs* ns = element->nsDef; ns; ns = ns->next)
    if (xmlStrEqual(ns->prefix, wanted)) return ns;
  return nullptr;
}

xmlAttr* FindAttribute(xmlNode* element, const std::string& name) {
  for (xmlAttr* attr = element->properties; attr; attr = attr->next)
    if (QualifiedName(attr->ns, attr->name) == name) return attr;
  return nullptr;
}

bool Declare(DocumentState& state, xmlNode* element, const std::string& prefix,
             const std::string& uri) {
  // The xml prefix is bound implicitly: declaring it succeeds only with its fixed URI and changes
  // nothing.
  if (prefix == "xml") return uri == C(XML_XML_NAMESPACE);
  if (prefix == "xmlns" || (!prefix.empty() && uri.empty())) return false;
  if (xmlNs* own = FindOwnDeclaration(element, prefix)) {
    // Copied before the old href is freed, so a failed allocation leaves the declaration intact.
    xmlChar* copy = xmlStrdup(X(uri.c_str()));
    if (!copy) return false;
    xmlFree(const_cast<xmlChar*>(own->href));
    own->href = copy;
  } else {
    xmlNs* ns = xmlNewNs(element, X(uri.c_str()), prefix.empty() ? nullptr : X(prefix.c_str()));
    if (!ns) return false;
    // An element that declares a default namespace is in it, as the saved
    // file will read.
    if (prefix.empty() && !element->ns && !uri.empty() && !xmlStrchr(element->name, ':'))
      element->ns = ns;
  }
  // Non-strict: names in the subtree that the new binding resolves move into it, and the rest stay
  // as they are.
  SettleNamespaces(state, element, false);
  return true;
}

} // namespace

std::optional<std::string> GetAttributeValue(xmlNode* element, const std::string& name) {
  std::string prefix;
  if (IsDeclarationName(name, prefix)) {
    const xmlNs* ns = FindOwnDeclaration(element, prefix);
    if (!ns) return std::nullopt;
    return std::string(ns->href ? C(ns->href) : "");
  }
  xmlAttr* attr = FindAttribute(element, name);
  if (!attr) return std::nullopt;
  XmlCharPtr value(xmlNodeGetContent(reinterpret_cast<xmlNode*>(attr)));
  return std::string(value ? C(value.get()) : "");
}

bool SetAttributeValue(DocumentState& state, xmlNode* element, const std::string& name,
                       const std::string& value) {
  if (xmlValidateQName(X(name.c_str()), 0) != 0) return false;
  std::string prefix;
  if (IsDeclarationName(name, prefix)) return Declare(state, element, prefix, value);
  const auto colon = name.find(':');
  if (colon != std::string::npos) {
    const std::string local = name.substr(colon + 1);
    xmlNs* ns = FindPrefix(state, element, X(name.substr(0, colon).c_str()));
    // A prefix bound to an empty URI does not count; such a name falls through and is stored
    // plain.
    if (ns && ns->href && *ns->href) {
      if (!xmlSetNsProp(element, ns, X(local.c_str()), X(value.c_str()))) return false;
      // A value set earlier under the plain name would be a duplicate.
      for (xmlAttr* attr = element->properties; attr; attr = attr->next)
        if (!attr->ns && xmlStrEqual(attr->name, X(name.c_str()))) {
          xmlRemoveProp(attr);
          break;
        }
      return true;
    }
  }
  return xmlSetNsProp(element, nullptr, X(name.c_str()), X(value.c_str())) != nullptr;
}

bool RemoveAttributeNamed(xmlNode* element, const std::string& name) {
  std::string prefix;
  if (IsDeclarationName(name, prefix)) {
    xmlNs* ns = FindOwnDeclaration(element, prefix);
    // A declaration still used in the element's subtree stays.
    if (!ns || DeclarationInUse(element, ns)) return false;
    // Unlinks ns from the nsDef chain before freeing it; the walk ends because ns was found on
    // that chain.
    xmlNs** link = &element->nsDef;
    while (*link != ns)
      link = &(*link)->next;
    *link = ns->next;
    ns->next = nullptr;
    xmlFreeNs(ns);
    return true;
  }
  xmlAttr* attr = FindAttribute(element, name);
  return attr && xmlRemoveProp(attr) == 0;
}

std::vector<NodeRef> ListAttributes(xmlNode* element) {
  std::vector<NodeRef> list;
  for (xmlNs* ns = element->nsDef; ns; ns = ns->next)
    list.push_back(NodeRef::OfDeclaration(element, ns));
  for (xmlAttr* attr = element->properties; attr; attr = attr->next)
    list.push_back(NodeRef::OfAttribute(attr));
  return list;
}

} // namespace qx::xmldoc
