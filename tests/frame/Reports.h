#pragma once

// The reports in the error list, as WebServiceClientFactory::RetrieveErrors
// hands them over.

#include <quorvex/frame/ErrorFrame.h>

#include <string>
#include <vector>

struct Report {
  GUID source;
  int code;
  std::wstring text;
  std::wstring message;
  unsigned int level;
};

inline std::vector<Report>& RetrievedReports() {
  static std::vector<Report> reports;
  return reports;
}

inline void CollectReport(const GUID& source, int& code, const wchar_t*& text,
                          unsigned int& textLength, const wchar_t*& message, unsigned int& level) {
  RetrievedReports().push_back(
      {source, code, std::wstring(text, textLength), message ? message : L"", level});
}

// The reports in the list, oldest first; the list is left as it is.
inline std::vector<Report> Reports() {
  RetrievedReports().clear();
  WebServiceClientFactory::RetrieveErrors(CollectReport, false);
  return RetrievedReports();
}
