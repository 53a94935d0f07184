#pragma once

// One namespace declaration: a prefix bound to a namespace URI, with the
// attribute name that declares it ("xmlns:prefix").

#include <quorvex/Export.h>

#include <string>

class QXXmlNode;
class NameSpaceInfo;

// Read-only view of a declaration.
class QX_EXPORT NameSpaceInfoLite {
public:
  // The same function as NameSpaceInfo::Create(prefix, uri).
  static NameSpaceInfo* Create(const wchar_t* prefix, const wchar_t* uri);

  virtual ~NameSpaceInfoLite();
  virtual const wchar_t* GetURI() const = 0;
  virtual const wchar_t* GetPrefix() const = 0;
  // The attribute name that declares the namespace: "xmlns:" + prefix, or
  // the whole prefix text given to Create when it held a ":".
  virtual const wchar_t* GetDeclarationName() const = 0;
  // True when the prefix "ns" (or a renumbered form of it) was chosen
  // because the creator gave none.
  virtual bool IsPrefixGenerated() const = 0;
};

class QX_EXPORT NameSpaceInfo : public NameSpaceInfoLite {
public:
  // A declaration from a prefix text and a URI. A null or empty prefix text
  // gives the generated prefix "ns". A text holding ":" is taken whole as the
  // declaration name and the prefix is what follows its first ":" (so
  // "xmlns:soapenv" gives the prefix "soapenv"). A null URI counts as empty.
  // Null when memory runs out.
  static NameSpaceInfo* Create(const wchar_t* prefix, const wchar_t* uri);
  // A declaration of the URI with the generated prefix "ns".
  static NameSpaceInfo* Create(const wchar_t* uri);
  // A copy of the four fields of `other`.
  static NameSpaceInfo* Create(const NameSpaceInfoLite& other);

  // `name` with this declaration's prefix in place of any prefix it has:
  // with the prefix p, both "a:b" and "b" become "p:b"; with an empty
  // prefix, "b".
  virtual std::wstring QualifyName(const wchar_t* name) const = 0;
  // Sets the declaring attribute (declaration name = URI) on the element and
  // returns the result of doing so.
  virtual bool DeclareOn(QXXmlNode* element) const = 0;
};
