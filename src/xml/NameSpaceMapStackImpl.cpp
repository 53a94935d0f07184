/*
 * Keeps a stack of namespace maps in which the last one pushed answers every lookup and naming
 * query, while each Add also reaches the base at the bottom. Push makes a new scope from the
 * innermost map and Pop discards it, never the base; the destructor deletes the pushed scopes, and
 * the base too unless keepBase is set.
 */
#include "xml/NameSpaceMapStackImpl.h"

NameSpaceMapStack::~NameSpaceMapStack() = default;

// Returns null for a null base or when construction throws.
NameSpaceMapStack* NameSpaceMapStack::Create(NameSpaceMap* base, bool keepBase) {
  if (!base) return nullptr;
  try {
    return new NameSpaceMapStackImpl(base, keepBase);
  } catch (...) {
    return nullptr;
  }
}

NameSpaceMapStackImpl::NameSpaceMapStackImpl(NameSpaceMap* base, bool keepBase)
    : m_keepBase(keepBase) {
  m_maps.push_back(base);
}

NameSpaceMapStackImpl::~NameSpaceMapStackImpl() {
  for (std::size_t i = 0; i < m_maps.size(); ++i) {
    // Index 0 is the base, which keepBase leaves to the caller.
    if (i > 0 || !m_keepBase) delete m_maps[i];
  }
}

bool NameSpaceMapStackImpl::Push() {
  try {
    // Reserving first means the push_back below cannot throw once `scope` exists.
    m_maps.reserve(m_maps.size() + 1);
    NameSpaceMap* scope = NameSpaceMap::Create(Innermost());
    if (!scope) return false;
    m_maps.push_back(scope);
    return true;
  } catch (...) {
    return false;
  }
}

void NameSpaceMapStackImpl::Pop() {
  // With only the base left, Pop does nothing.
  if (m_maps.size() < 2) return;
  delete m_maps.back();
  m_maps.pop_back();
}

void NameSpaceMapStackImpl::AddFromNode(QXXmlNode* node) {
  Innermost().AddFromNode(node);
}

std::wstring NameSpaceMapStackImpl::GetSelectionNamespaces() const {
  return Innermost().GetSelectionNamespaces();
}

std::wstring NameSpaceMapStackImpl::QualifyName(const wchar_t* name, const wchar_t* uri) const {
  return Innermost().QualifyName(name, uri);
}

bool NameSpaceMapStackImpl::FindByURI(NameSpaceInfo*& entry, const wchar_t* uri) const {
  return Innermost().FindByURI(entry, uri);
}

bool NameSpaceMapStackImpl::FindByPrefix(NameSpaceInfo*& entry, const wchar_t* prefix) const {
  return Innermost().FindByPrefix(entry, prefix);
}

bool NameSpaceMapStackImpl::Add(NameSpaceInfo* entry) {
  if (!entry) return false;
  // Inside a pushed scope the innermost map gets its own copy, replacing any match, and the base
  // still receives the original.
  if (m_maps.size() > 1) {
    NameSpaceInfo* copy = NameSpaceInfo::Create(*entry);
    if (copy && !Innermost().AddOrReplace(copy)) delete copy;
  }
  return m_maps.front()->Add(entry);
}

std::uint32_t NameSpaceMapStackImpl::GetCount() const {
  return Innermost().GetCount();
}

bool NameSpaceMapStackImpl::GetAt(NameSpaceInfo*& entry, std::uint32_t index) const {
  return Innermost().GetAt(entry, index);
}
