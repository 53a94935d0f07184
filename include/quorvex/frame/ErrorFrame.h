#pragma once

// Collecting the library's error reports, and the host's settings.

#include <quorvex/Export.h>
#include <quorvex/platform/WinTypes.h>

class QX_EXPORT WebServiceClientFactory {
public:
  // Empties the error list.
  static void ClearErrors();
  // True when the list holds a report; then `callback` gets each report's text.
  // A null callback is not called; the answer stays the same.
  static bool ReportErrors(void (*callback)(const wchar_t*));
  // True when the list holds a report; then `callback` gets each report (see
  // Tovek::RetrieveCallback) and, with `flag` set, the reports handed over are
  // removed from the list. A null callback is not called.
  static bool RetrieveErrors(void (*callback)(const GUID&, int&, const wchar_t*&, unsigned int&,
                                              const wchar_t*&, unsigned int&),
                             bool flag);
};

// Kinds of temporary file, each kept on disk when its registry value is set.
enum tagTypeTempFile {
  TempFileWFS = 0,     // "PreserveWFSTempFiles"
  TempFileWMS = 1,     // "PreserveWMSTempFiles"
  TempFileRouting = 2, // "PreserveRoutingTempFiles"
  TempFileGeocode = 3  // "PreserveGeocodeTempFiles"
};

// True when the host's registry key (see SetZelRegKey) holds a non-zero
// REG_DWORD value for the kind.
QX_EXPORT bool KeepTempFiles(tagTypeTempFile kind);
// Hands over the host's registry key: `root` is stored and `subkey` appended
// to the stored subkey. Call once, before anything reads the settings.
QX_EXPORT void SetZelRegKey(HKEY root, const wchar_t* subkey);
