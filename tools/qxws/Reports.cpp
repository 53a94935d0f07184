#include "Reports.h"

#include "Prompts.h"
#include "Visible.h"

#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/utility/Tovek.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qxws {
namespace {

std::vector<std::string>& Collected() {
  static std::vector<std::string> texts;
  return texts;
}

void Collect(const wchar_t* text) {
  Collected().push_back(Tovek::WStringToString(text ? text : L""));
}

} // namespace

bool PrintReports() {
  Collected().clear();
  const bool any = WebServiceClientFactory::ReportErrors(Collect);
  WebServiceClientFactory::ClearErrors();
  std::vector<std::string> printed;
  for (std::string text : Collected()) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    bool seen = false;
    for (const auto& p : printed)
      seen = seen || p == text;
    if (seen) continue;
    std::fprintf(stderr, "%s\n", VisibleText(text).c_str());
    printed.push_back(std::move(text));
  }
  Collected().clear();
  return any;
}

int Failed(const std::string& fallback) {
  if (!PrintReports()) std::fprintf(stderr, "qxws: %s\n", fallback.c_str());
  const std::string login = UnansweredLogin();
  if (!login.empty()) std::fprintf(stderr, "%s\n", login.c_str());
  return 1;
}

void ClearReports() {
  WebServiceClientFactory::ClearErrors();
}

} // namespace qxws
