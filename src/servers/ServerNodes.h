#pragma once

// Small helpers over the XML document library for the server list: owned
// node handles and the reading of one child by relative path.

#include <quorvex/xmldoc/QXXmlDocument.h>

#include <memory>
#include <string>

namespace qx {

using NodePtr = std::unique_ptr<QXXmlNode>;
using NodeListPtr = std::unique_ptr<QXXmlNodeList>;

enum class ChildRead { Missing, Unreadable, Read };

// The first node that `path` selects from `parent`, or null.
NodePtr SelectChild(QXXmlNode& parent, const wchar_t* path);
// The next node of `list`, or null past the end.
NodePtr NextNode(QXXmlNodeList& list);

ChildRead ReadChildText(QXXmlNode& parent, const wchar_t* path, std::wstring& text);
// A number truncated toward zero; one outside the 32-bit range is unreadable.
ChildRead ReadChildInt(QXXmlNode& parent, const wchar_t* path, int& value);
ChildRead ReadChildBool(QXXmlNode& parent, const wchar_t* path, bool& value);

// A time-out or pixel limit: -1 when missing, unreadable or negative.
int ReadLimit(QXXmlNode& parent, const wchar_t* path);

} // namespace qx
