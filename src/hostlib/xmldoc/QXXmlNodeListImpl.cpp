/*
 * Hands out new node objects for a fixed vector of NodeRefs, either by index or through a forward
 * cursor.
 */
#include "QXXmlNodeListImpl.h"

#include "QXXmlNodeImpl.h"

#include <climits>

QXXmlNodeList::~QXXmlNodeList() = default;

namespace qx::xmldoc {

bool QXXmlNodeListImpl::GetItem(int index, QXXmlNode*& node) {
  node = nullptr;
  try {
    if (index < 0 || static_cast<std::size_t>(index) >= nodes_.size()) return false;
    node = new QXXmlNodeImpl(state_, nodes_[static_cast<std::size_t>(index)]);
    return true;
  } catch (...) {
    return false;
  }
}

int QXXmlNodeListImpl::GetLength() {
  // Lengths beyond the range of int are reported as INT_MAX.
  return nodes_.size() > INT_MAX ? INT_MAX : static_cast<int>(nodes_.size());
}

bool QXXmlNodeListImpl::NextNode(QXXmlNode*& node) {
  node = nullptr;
  try {
    // The cursor is independent of GetItem and is never reset.
    if (cursor_ >= nodes_.size()) return false;
    node = new QXXmlNodeImpl(state_, nodes_[cursor_]);
    ++cursor_;
    return true;
  } catch (...) {
    return false;
  }
}

} // namespace qx::xmldoc
