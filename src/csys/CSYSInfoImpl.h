/*
 * Implements CSYSInfo over one XML file, keeping each answered key in answers_, ordered by
 * qx::Utf16Less, so a repeated question skips the file.
 */
#pragma once

#include <quorvex/Utf16Order.h>
#include <quorvex/csys/CSYSInfo.h>

#include <map>
#include <string>

class CSYSInfoImpl : public CSYSInfo {
public:
  explicit CSYSInfoImpl(const wchar_t* path);

  void Release() override;
  bool IsFirstAxisNorthSouth(const wchar_t* authority, const wchar_t* code) override;
  bool IsFirstAxisNorthSouth(const wchar_t* name) override;

private:
  bool ReadAnswer(const std::wstring& key) const;

  std::wstring path_;
  std::map<std::wstring, bool, qx::Utf16Less> answers_;
};
