#pragma once

// The payload constraints that the location-services server publishes: one
// value text per identifier, read on request as a number or a unit.

#include <quorvex/Export.h>
#include <quorvex/xls/OrvantaUnits.h>

#include <string>

class QX_EXPORT Constraint {
public:
  virtual ~Constraint();
  // Texts live as long as the constraint.
  virtual const wchar_t* GetID() const = 0;
  // The value as a payload-constraint unit word ("kilometer", "second"),
  // without regard to case; false leaves `unit` as it was.
  virtual bool GetDistanceUnit(OrvantaUnits::eDistanceUnit& unit) const = 0;
  virtual bool GetTimeUnit(OrvantaUnits::eTimeUnit& unit) const = 0;
  // The value as a whole decimal number (blanks around it allowed); false
  // leaves `value` as it was.
  virtual bool GetInt(int& value) const = 0;
  virtual bool GetDouble(double& value) const = 0;
  virtual const wchar_t* GetValue() const = 0;
  virtual const wchar_t* GetDescription() const = 0;
};

// Constraints keyed by identifier (exact, case-sensitive). The list owns its
// constraints and deletes them with itself; it offers no enumeration.
class QX_EXPORT ConstraintList {
public:
  virtual ~ConstraintList();
  // False, and nothing added, for a null identifier or one already in the
  // list. A null value or description is stored as empty text.
  virtual bool AddConstraint(const wchar_t* id, const wchar_t* value,
                             const wchar_t* description) = 0;
  virtual bool IsEmpty() const = 0;
  // The constraint, still owned by the list; false leaves `constraint` as
  // it was.
  virtual bool FindConstraint(const wchar_t* id, Constraint*& constraint) const = 0;
  // Look-up and conversion in one: false when the identifier is not in the
  // list (the out value untouched) or its value does not convert.
  virtual bool GetDistanceUnit(const wchar_t* id, OrvantaUnits::eDistanceUnit& unit) const = 0;
  virtual bool GetTimeUnit(const wchar_t* id, OrvantaUnits::eTimeUnit& unit) const = 0;
  virtual bool GetInt(const wchar_t* id, int& value) const = 0;
  virtual bool GetDouble(const wchar_t* id, double& value) const = 0;
  virtual bool GetValue(const wchar_t* id, std::wstring& value) const = 0;
};
