/*
 * A single constraint that owns its id, value and description as wide strings.
 */
#pragma once

#include <quorvex/xls/ConstraintList.h>

#include <string>

class ConstraintImpl : public Constraint {
public:
  // Null texts are stored as empty ones.
  ConstraintImpl(const wchar_t* id, const wchar_t* value, const wchar_t* description);

  // The returned pointers point into the members and stay valid for as long as the object lives.
  const wchar_t* GetID() const override { return m_id.c_str(); }
  bool GetDistanceUnit(OrvantaUnits::eDistanceUnit& unit) const override;
  bool GetTimeUnit(OrvantaUnits::eTimeUnit& unit) const override;
  bool GetInt(int& value) const override;
  bool GetDouble(double& value) const override;
  const wchar_t* GetValue() const override { return m_value.c_str(); }
  const wchar_t* GetDescription() const override { return m_description.c_str(); }

private:
  std::wstring m_id;
  std::wstring m_value;
  std::wstring m_description;
};
