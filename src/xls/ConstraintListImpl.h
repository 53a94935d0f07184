#pragma once

#include "xls/ConstraintImpl.h"

#include <quorvex/Utf16Order.h>

#include <map>
#include <memory>
#include <string>

/* Owns the constraints in a map ordered by qx::Utf16Less. Pointers from FindConstraint stay valid
   while the list lives, because nothing here removes an entry. */
class ConstraintListImpl : public ConstraintList {
public:
  bool AddConstraint(const wchar_t* id, const wchar_t* value, const wchar_t* description) override;
  bool IsEmpty() const override { return m_constraints.empty(); }
  bool FindConstraint(const wchar_t* id, Constraint*& constraint) const override;
  bool GetDistanceUnit(const wchar_t* id, OrvantaUnits::eDistanceUnit& unit) const override;
  bool GetTimeUnit(const wchar_t* id, OrvantaUnits::eTimeUnit& unit) const override;
  bool GetInt(const wchar_t* id, int& value) const override;
  bool GetDouble(const wchar_t* id, double& value) const override;
  bool GetValue(const wchar_t* id, std::wstring& value) const override;

private:
  std::map<std::wstring, std::unique_ptr<ConstraintImpl>, qx::Utf16Less> m_constraints;
};
