#pragma once

#include <quorvex/xls/OrvantaXmlUtil.h>

#include <memory>

class OrvantaXmlUtilImpl : public OrvantaXmlUtil {
public:
  enum eCreateError { CreateFailed = 0 };

  // Uses `map`, or a map of its own when it is null, and makes sure it
  // declares the four protocol namespaces. Throws eCreateError when the map
  // cannot be made.
  explicit OrvantaXmlUtilImpl(NameSpaceMap* map);
  ~OrvantaXmlUtilImpl() override;
  OrvantaXmlUtilImpl(const OrvantaXmlUtilImpl&) = delete;
  OrvantaXmlUtilImpl& operator=(const OrvantaXmlUtilImpl&) = delete;

  NameSpaceMap* GetNameSpaceMap() override { return m_map; }
  bool CreateRequestEnvelope(QXXmlDocument* document, QXXmlNode** xlsElement) override;
  bool AddRequestHeader(QXXmlDocument* document, QXXmlNode* xlsElement, const wchar_t* clientName,
                        const wchar_t* clientPassword) override;
  bool AddRequestHeader(QXXmlDocument* document, const wchar_t* clientName,
                        const wchar_t* clientPassword) override;
  bool SetRequestHeaderCredentials(QXXmlDocument* document, const wchar_t* clientName,
                                   const wchar_t* clientPassword) override;
  bool AddRequest(QXXmlDocument* document, QXXmlNode* xlsElement, const wchar_t* methodName,
                  const wchar_t* parametersType, const wchar_t* parametersTypeURI,
                  int maximumResponses, QXXmlNode** parameters) override;
  bool AddRequest(QXXmlDocument* document, QXXmlNode* xlsElement, const wchar_t* methodName,
                  const wchar_t* parametersType, const wchar_t* parametersTypeURI,
                  QXXmlNode** parameters) override;
  bool GetXLSElement(QXXmlDocument* document, QXXmlNode** xlsElement) override;

private:
  // The attribute name of the schema-instance "type" on `element`.
  std::wstring TypeAttributeName(QXXmlNode* element);
  // A new element in `uri`, outside the tree; throws when it cannot be made.
  std::unique_ptr<QXXmlNode> NewElement(QXXmlDocument* document, const wchar_t* localName,
                                        const wchar_t* uri, const wchar_t* prefix);

  std::unique_ptr<NameSpaceMap> m_ownedMap; // m_map, when it is the object's own
  NameSpaceMap* m_map;                      // never null after construction
};
