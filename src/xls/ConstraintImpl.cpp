/*
 * The typed readers parse the stored value text on every call, so nothing is cached and a failed
 * parse only returns false.
 */
#include "xls/ConstraintImpl.h"

#include <quorvex/utility/Tovek.h>
#include <quorvex/xls/OrvantaXmlUtil.h>

Constraint::~Constraint() = default;

ConstraintImpl::ConstraintImpl(const wchar_t* id, const wchar_t* value, const wchar_t* description)
    : m_id(id ? id : L""), m_value(value ? value : L""),
      m_description(description ? description : L"") {}

// The stored value is read as a distance unit; the result is false when the text names none.
bool ConstraintImpl::GetDistanceUnit(OrvantaUnits::eDistanceUnit& unit) const {
  return OrvantaXmlUtil::StringToConstrainDistanceUnit(unit, m_value.c_str());
}

bool ConstraintImpl::GetTimeUnit(OrvantaUnits::eTimeUnit& unit) const {
  return OrvantaXmlUtil::StringToConstraintTimeUnit(unit, m_value.c_str());
}

// This reports whether Tovek::StringToInt accepted the text, and the result is in value.
bool ConstraintImpl::GetInt(int& value) const {
  return Tovek::StringToInt(m_value.c_str(), &value);
}

bool ConstraintImpl::GetDouble(double& value) const {
  return Tovek::StringToDouble(m_value.c_str(), &value);
}
