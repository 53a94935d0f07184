#pragma once

// Tells whether the first axis of a coordinate system runs north or south,
// from an axis file. Each code is looked up in the file once; the answer,
// false included, stays with the object for its life.

#include <quorvex/Export.h>

class QX_EXPORT CSYSInfo {
public:
  // A new object for the axis file at `path` (not opened here); false and
  // null on failure.
  static bool Create(CSYSInfo*& info, const wchar_t* path);

  virtual ~CSYSInfo();
  virtual void Release() = 0;
  // The code authority + ":" + code, as below.
  virtual bool IsFirstAxisNorthSouth(const wchar_t* authority, const wchar_t* code) = 0;
  // `name` such as "EPSG:4326", compared without regard to case; only its
  // first 31 characters count.
  virtual bool IsFirstAxisNorthSouth(const wchar_t* name) = 0;
};
