/*
 * Constraints are kept by id. Each typed getter first finds the entry and then hands the
 * conversion to that constraint, so a missing id and a value that fails to parse both return
 * false.
 */
#include "xls/ConstraintListImpl.h"

ConstraintList::~ConstraintList() = default;

bool ConstraintListImpl::AddConstraint(const wchar_t* id, const wchar_t* value,
                                       const wchar_t* description) {
  // A null id is refused, whereas null value and description texts are stored as empty ones.
  if (!id) return false;
  try {
    // A duplicate id returns false, so the first constraint added under an id stays.
    if (m_constraints.contains(id)) return false;
    m_constraints.emplace(id, std::make_unique<ConstraintImpl>(id, value, description));
    return true;
  } catch (...) {
    return false;
  }
}

bool ConstraintListImpl::FindConstraint(const wchar_t* id, Constraint*& constraint) const {
  if (!id) return false;
  const auto found = m_constraints.find(id);
  // On a miss, constraint is left exactly as the caller passed it.
  if (found == m_constraints.end()) return false;
  constraint = found->second.get();
  return true;
}

bool ConstraintListImpl::GetDistanceUnit(const wchar_t* id,
                                         OrvantaUnits::eDistanceUnit& unit) const {
  Constraint* constraint = nullptr;
  return FindConstraint(id, constraint) && constraint->GetDistanceUnit(unit);
}

bool ConstraintListImpl::GetTimeUnit(const wchar_t* id, OrvantaUnits::eTimeUnit& unit) const {
  Constraint* constraint = nullptr;
  return FindConstraint(id, constraint) && constraint->GetTimeUnit(unit);
}

bool ConstraintListImpl::GetInt(const wchar_t* id, int& value) const {
  Constraint* constraint = nullptr;
  return FindConstraint(id, constraint) && constraint->GetInt(value);
}

bool ConstraintListImpl::GetDouble(const wchar_t* id, double& value) const {
  Constraint* constraint = nullptr;
  return FindConstraint(id, constraint) && constraint->GetDouble(value);
}

bool ConstraintListImpl::GetValue(const wchar_t* id, std::wstring& value) const {
  Constraint* constraint = nullptr;
  if (!FindConstraint(id, constraint)) return false;
  try {
    value = constraint->GetValue();
    return true;
  } catch (...) {
    return false;
  }
}
