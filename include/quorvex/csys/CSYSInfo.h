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
  // first 31 characters count. A name that makes no plain element name once
  // its first ":" becomes "-" (a URN, a URI, one with a space) answers false.
  virtual bool IsFirstAxisNorthSouth(const wchar_t* name) = 0;
};

// Added in 0.2.0. As info->IsFirstAxisNorthSouth(name), except that the
// names capabilities documents give EPSG codes count as the code itself:
// "urn:ogc:def:crs:EPSG::4326" (any version between the colons, or none;
// also "urn:x-ogc:def:crs:EPSG:4326") and
// "http://www.opengis.net/def/crs/EPSG/0/4326" (or https) answer as
// "EPSG:4326", in any case. A free function rather than a further slot, so
// that the class's slots stay as hosts built against it know them. False for
// a null `info`.
QX_EXPORT bool QXIsFirstAxisNorthSouthForName(CSYSInfo* info, const wchar_t* name);
