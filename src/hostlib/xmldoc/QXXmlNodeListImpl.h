#pragma once

#include "DocumentState.h"
#include "NodeRef.h"

#include <quorvex/xmldoc/QXXmlDocument.h>

#include <vector>

namespace qx::xmldoc {

// A fixed list of nodes, taken when the list was made.
class QXXmlNodeListImpl : public QXXmlNodeList {
public:
  QXXmlNodeListImpl(DocumentState& state, std::vector<NodeRef> nodes)
      : state_(state), nodes_(std::move(nodes)) {}

  bool GetItem(int index, QXXmlNode*& node) override;
  int GetLength() override;
  bool NextNode(QXXmlNode*& node) override;

private:
  DocumentState& state_;
  std::vector<NodeRef> nodes_;
  std::size_t cursor_ = 0;
};

} // namespace qx::xmldoc
