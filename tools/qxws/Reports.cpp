#include "Reports.h"

#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/utility/Tovek.h>

#include <cstdio>
#include <string>

namespace qxws {
namespace {

void PrintOne(const wchar_t* text) {
  std::string shown = Tovek::WStringToString(text);
  if (shown.empty() || shown.back() != '\n') shown += '\n';
  std::fputs(shown.c_str(), stderr);
}

} // namespace

bool PrintReports() {
  const bool any = WebServiceClientFactory::ReportErrors(PrintOne);
  WebServiceClientFactory::ClearErrors();
  return any;
}

void ClearReports() {
  WebServiceClientFactory::ClearErrors();
}

} // namespace qxws
