#pragma once

// The host's utility library: the error list, text conversions, numbers and
// temporary files.
//
// Texts: 8-bit texts are UTF-8. Bytes that are not valid UTF-8 decode one by
// one as Latin-1 (byte value = code point), so any byte string converts and
// nothing is lost. A wide text converts to UTF-8; a lone surrogate or a value
// beyond U+10FFFF becomes U+FFFD.
//
// Error reports: a report keeps its level, code, source, message template and
// two arguments. Its text is the template with every "^0" replaced by arg0
// and every "^1" by arg1, in one pass (an argument's own "^0" or "^1" stays as
// it is); a null argument fills its placeholder with nothing. The list is safe
// to use from several threads. Callbacks run on a copy of the list without
// any lock held, so a callback may call back into the library.
//
// No exception leaves these functions, except std::bad_alloc from those that
// return a string object (StringToWString, WStringToString, cErrorSystem::Text).

#include <quorvex/Export.h>
#include <quorvex/platform/WinTypes.h>

#include <cstddef>
#include <string>

namespace Tovek {

enum eErrorLevel : int {
  ErrorLevelDebug = 0,
  ErrorLevelInfo = 1,
  ErrorLevelNotice = 2,
  ErrorLevelWarning = 3,
  ErrorLevelError = 4
};

// Kinds of file that have a standard extension.
enum FILETYPE : int {
  FILETYPE_UNKNOWN = 0,
  FILETYPE_TEXT = 1,
  FILETYPE_LOG = 2,
  FILETYPE_HTML = 60,
  FILETYPE_XML = 70, // ".xml": the temporary request and response documents
  FILETYPE_GML = 71
};

// Adds one report to the list. A null message files a report with an empty
// text.
QX_EXPORT void SetError(eErrorLevel level, const wchar_t* message, const GUID& source, int code,
                        const wchar_t* arg0 = nullptr, const wchar_t* arg1 = nullptr);
QX_EXPORT void ClearErrors();
QX_EXPORT bool HaveErrors();

// Callback of ReportToCallback: one call per report, oldest first, with the
// report's composed text.
using ReportCallback = void (*)(const wchar_t* text);

// Callback of Retrieve: one call per report, oldest first, with
//   source      the report's source identifier
//   code        the report's code
//   text        the composed text (valid during the call)
//   textLength  its length in characters
//   message     the message template, placeholders unfilled (valid during the call)
//   level       the report's level (an eErrorLevel value)
// The references let a callback look at the values; changes are ignored.
using RetrieveCallback = void (*)(const GUID& source, int& code, const wchar_t*& text,
                                  unsigned int& textLength, const wchar_t*& message,
                                  unsigned int& level);

class QX_EXPORT cErrorSystem {
public:
  // The process-wide error system.
  static cErrorSystem* Instance();

  virtual ~cErrorSystem();
  // Calls `callback` with each report's text. The list is left as it is.
  // Reports filed meanwhile (by the callback, too) are not handed over.
  virtual void ReportToCallback(ReportCallback callback) = 0;
  // Calls `callback` for each report. With `clear` set, the reports handed
  // over are removed from the list afterwards; reports filed meanwhile stay.
  // Two retrievals at the same time may both hand over the same report.
  virtual void Retrieve(RetrieveCallback callback, bool clear) = 0;
  // Number of reports in the list.
  virtual std::size_t Count() = 0;
  // Composed text of the report at `index` (oldest first); empty past the end.
  virtual std::wstring Text(std::size_t index) = 0;
  // Code of the report at `index`; 0 past the end.
  virtual int Code(std::size_t index) = 0;
};

// Text conversions. A null text gives an empty result.
QX_EXPORT std::wstring StringToWString(const char* text);
QX_EXPORT std::string WStringToString(const wchar_t* text);
// A new UTF-8 copy, freed by the caller with delete[]. Null for a null text.
QX_EXPORT char* WStringToNewString(const wchar_t* text);
// A new UTF-8 copy and its length in bytes (without the terminator), freed by
// the caller with delete[]. Null and length 0 for a null text.
QX_EXPORT char* WStringToNewUTF8String(const wchar_t* text, int& length);
// The UTF-8 text in `buffer` of `size` bytes, cut to fit on a character
// boundary and terminated. Returns `buffer` (null when it is null or size 0).
QX_EXPORT char* WStringToExistingString(char* buffer, std::size_t size, const wchar_t* text);

// Copies at most size - 1 characters and terminates. Returns `buffer`;
// a null source gives an empty text; a null buffer or size 0 writes nothing.
QX_EXPORT wchar_t* strcpyn(wchar_t* buffer, const wchar_t* source, std::size_t size);
// Equal ignoring case, character by character in every script (each
// character taken through its upper and then its lower case, whatever the
// process locale); two nulls are equal, a null and a text are not.
QX_EXPORT bool striequ(const wchar_t* a, const wchar_t* b);

// Parse a decimal number after optional blanks and an optional sign, the same
// in every locale (a point is the decimal mark; no hex, "inf" or "nan"). True
// when at least one digit was read and, without `end`, nothing but blanks
// follows; with `end`, it points after the number. Out of range (for a double
// also a non-zero value too small to represent) fails. On failure the value is
// untouched and `end` points at `text`.
QX_EXPORT bool StringToInt(const wchar_t* text, int* value, wchar_t** end = nullptr);
QX_EXPORT bool StringToDouble(const wchar_t* text, double* value, wchar_t** end = nullptr);

// Creates a new empty file in the temporary directory (TMPDIR, else /tmp)
// with owner-only permissions, atomically and uniquely, and writes its full
// path into `buffer` (MAX_PATH characters). `prefix` (may be null) starts the
// name; six random characters follow. TMPDIR counts only when it is an
// absolute UTF-8 path of an existing directory. On failure (a prefix with a
// "/", a path that does not fit) `buffer` holds an empty text and no file is
// left.
QX_EXPORT void tempname(wchar_t* buffer, const wchar_t* prefix);
// The extension of a file kind, with its dot (".xml" for FILETYPE_XML); an
// empty text for a kind without one.
QX_EXPORT const wchar_t* file_extension(FILETYPE type);
// Gives `path` (a MAX_PATH buffer) the extension, in place, replacing any it
// has (a dot that starts the file name begins no extension; a missing dot is
// added; an empty extension removes it). If the file exists it is renamed
// without replacing another file; no file is left under the old name. Without
// a file only the text changes. On failure (the new name exists, does not
// fit, or the extension holds a "/") the path and file are left as they were.
QX_EXPORT void make_extension(wchar_t* path, const wchar_t* extension);
// Deletes the file; 0 on success, -1 on failure.
QX_EXPORT int remove2(const wchar_t* path);

// Carries one error report from inside an operation to its boundary.
class QX_EXPORT QXError {
public:
  QXError(int code, const wchar_t* message, const wchar_t* arg0 = nullptr,
          const wchar_t* arg1 = nullptr)
      : level(4), code(code), message(message ? message : L" "), arg0(arg0 ? arg0 : L" "),
        arg1(arg1 ? arg1 : L" ") {}
  QXError(const QXError&) = default;
  QXError& operator=(const QXError&) = default;
  virtual ~QXError() = default;

  int level;
  int code;
  std::wstring message;
  std::wstring arg0;
  std::wstring arg1;
};

} // namespace Tovek
