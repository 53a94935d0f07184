/*
 * Measures the text bytes that a document's entity references expand to, in one walk of the tree
 * with a Meter. Each entity's size is computed once and cached, so repeated references cost no
 * further walks. Sums saturate at limit+1 and cannot overflow. Only references outside entity
 * content count, and a reference loop marks the budget exceeded.
 */
#include "EntityBudget.h"

#include <cstring>
#include <unordered_map>

namespace qx::xmldoc {

namespace {

class Meter {
public:
  explicit Meter(std::size_t limit) : limit_(limit) {}

  // Text bytes of a node list with references expanded, saturating above
  // the limit. `inEntity` says whether the list is an entity's content.
  std::size_t ListSize(xmlNode* node, bool inEntity) {
    std::size_t total = 0;
    // Inside an entity the loop stops once the total passes the limit, because the result is
    // already saturated.
    for (; node && !(inEntity && total > limit_); node = node->next)
      total = Add(total, NodeSize(node, inEntity));
    return total;
  }

  bool Exceeded() const { return exceeded_; }

private:
  std::size_t Add(std::size_t a, std::size_t b) const {
    // With limit 10, Add(6, 7) gives 11 and Add(11, 0) stays 11.
    return a > limit_ || b > limit_ - a ? limit_ + 1 : a + b;
  }

  std::size_t NodeSize(xmlNode* node, bool inEntity) {
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      return node->content ? std::strlen(reinterpret_cast<const char*>(node->content)) : 0;
    case XML_ELEMENT_NODE: {
      std::size_t total = ListSize(node->children, inEntity);
      for (xmlAttr* attr = node->properties; attr; attr = attr->next)
        total = Add(total, ListSize(attr->children, inEntity));
      return total;
    }
    case XML_ENTITY_REF_NODE: {
      // libxml2 keeps the referenced entity declaration as the reference node's children.
      const std::size_t size = EntitySize(reinterpret_cast<xmlEntity*>(node->children));
      // References nested in entities are already counted inside their entity's size.
      if (!inEntity) {
        expanded_ = Add(expanded_, size);
        if (expanded_ > limit_) exceeded_ = true;
      }
      return size;
    }
    default:
      return 0;
    }
  }

  std::size_t EntitySize(xmlEntity* entity) {
    if (!entity || entity->type != XML_ENTITY_DECL) return 0;
    // Marked in progress before recursing, so meeting it again during its own walk reveals a
    // cycle.
    auto [it, inserted] = sizes_.try_emplace(entity, kInProgress);
    if (!inserted) {
      if (it->second == kInProgress) exceeded_ = true; // a loop
      return it->second == kInProgress ? limit_ + 1 : it->second;
    }
    const std::size_t size = ListSize(entity->children, true);
    sizes_[entity] = size;
    return size;
  }

  static constexpr std::size_t kInProgress = static_cast<std::size_t>(-1);
  std::size_t limit_;
  std::size_t expanded_ = 0;
  bool exceeded_ = false;
  std::unordered_map<xmlEntity*, std::size_t> sizes_;
};

} // namespace

bool EntityExpansionWithin(xmlDoc* doc, std::size_t limit) {
  // Only declared entities expand; most documents declare none, and their
  // tree need not be walked.
  const auto declares = [](xmlDtd* dtd) { return dtd && (dtd->entities || dtd->pentities); };
  if (!declares(doc->intSubset) && !declares(doc->extSubset)) return true;
  Meter meter(limit);
  meter.ListSize(doc->children, false);
  return !meter.Exceeded();
}

} // namespace qx::xmldoc
