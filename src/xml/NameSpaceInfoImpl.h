#pragma once

#include <quorvex/xml/NameSpaceInfo.h>

#include <string>

class NameSpaceInfoImpl final : public NameSpaceInfo {
public:
  // Built from a prefix text and a URI by the rules of NameSpaceInfo::Create.
  NameSpaceInfoImpl(const wchar_t* prefixText, const wchar_t* uri);
  NameSpaceInfoImpl(std::wstring uri, std::wstring prefix, std::wstring declarationName,
                    bool prefixGenerated);

  const wchar_t* GetURI() const override { return m_uri.c_str(); }
  const wchar_t* GetPrefix() const override { return m_prefix.c_str(); }
  const wchar_t* GetDeclarationName() const override { return m_declarationName.c_str(); }
  bool IsPrefixGenerated() const override { return m_prefixGenerated; }
  std::wstring QualifyName(const wchar_t* name) const override;
  bool DeclareOn(QXXmlNode* element) const override;

  // Gives the entry a new declaration name; the prefix becomes what follows
  // its first ":" (empty without one). Used by the map when it renumbers.
  void Rename(std::wstring declarationName);

private:
  std::wstring m_uri;
  std::wstring m_prefix;
  std::wstring m_declarationName;
  bool m_prefixGenerated = false;
};
