/*
 * Wraps node lookups of the XML document library so each result comes back as an owning handle,
 * and reads one child's text, number or boolean with a three-way result that tells a missing child
 * from one whose text could not be converted. ReadChildInt and ReadLimit add range rules on top of
 * the library's number reading.
 */
#include "servers/ServerNodes.h"

#include <cmath>
#include <limits>

namespace qx {

NodePtr SelectChild(QXXmlNode& parent, const wchar_t* path) {
  QXXmlNode* node = nullptr;
  // A failed selection may still have written to node; deleting it releases any such node, and
  // deleting null does nothing.
  if (!parent.SelectSingleNode(path, node)) {
    delete node;
    return nullptr;
  }
  return NodePtr(node);
}

NodePtr NextNode(QXXmlNodeList& list) {
  QXXmlNode* node = nullptr;
  if (!list.NextNode(node)) {
    delete node;
    return nullptr;
  }
  return NodePtr(node);
}

ChildRead ReadChildText(QXXmlNode& parent, const wchar_t* path, std::wstring& text) {
  NodePtr child = SelectChild(parent, path);
  if (!child) return ChildRead::Missing;
  return child->GetText(text) ? ChildRead::Read : ChildRead::Unreadable;
}

ChildRead ReadChildInt(QXXmlNode& parent, const wchar_t* path, int& value) {
  NodePtr child = SelectChild(parent, path);
  if (!child) return ChildRead::Missing;
  double number = 0;
  if (!child->GetTextNumber(number)) return ChildRead::Unreadable;
  // Example: 3.9 reads as 3 and -2.5 as -2; 3e9 lies beyond the int range and is unreadable, and
  // NaN fails both comparisons of the negated test below.
  number = std::trunc(number);
  if (!(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()))
    return ChildRead::Unreadable;
  value = static_cast<int>(number);
  return ChildRead::Read;
}

ChildRead ReadChildBool(QXXmlNode& parent, const wchar_t* path, bool& value) {
  NodePtr child = SelectChild(parent, path);
  if (!child) return ChildRead::Missing;
  return child->GetTextBool(value) ? ChildRead::Read : ChildRead::Unreadable;
}

int ReadLimit(QXXmlNode& parent, const wchar_t* path) {
  int value = -1;
  // Zero passes as a real limit; only negative values fold into -1.
  if (ReadChildInt(parent, path, value) != ChildRead::Read || value < 0) return -1;
  return value;
}

} // namespace qx
