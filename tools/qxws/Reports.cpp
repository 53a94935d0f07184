/*
 * Drains the library's error list. TakeReports gathers the texts through the ReportErrors callback
 * into a shared vector, clears the library's list, trims trailing line breaks and drops repeats.
 * PrintReports, TakeReportText and Failed then present the result.
 */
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

// The reports' texts, each once, without trailing line breaks; the list is
// emptied.
std::vector<std::string> TakeReports() {
  Collected().clear();
  WebServiceClientFactory::ReportErrors(Collect);
  WebServiceClientFactory::ClearErrors();
  std::vector<std::string> taken;
  for (std::string text : Collected()) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    bool seen = false;
    // A linear search keeps the first occurrence and the library's order, so "a", "b", "a" gives
    // "a", "b".
    for (const auto& t : taken)
      seen = seen || t == text;
    if (!seen) taken.push_back(std::move(text));
  }
  Collected().clear();
  return taken;
}

} // namespace

bool PrintReports() {
  const std::vector<std::string> reports = TakeReports();
  for (const std::string& text : reports)
    std::fprintf(stderr, "%s\n", VisibleText(text).c_str());
  return !reports.empty();
}

std::string TakeReportText() {
  std::string joined;
  for (const std::string& text : TakeReports())
    joined += (joined.empty() ? "" : "; ") + text;
  return joined;
}

int Failed(const std::string& fallback) {
  // The fallback is printed only when the library reported nothing; the unanswered-login note
  // follows in either case.
  if (!PrintReports()) std::fprintf(stderr, "qxws: %s\n", fallback.c_str());
  const std::string login = UnansweredLogin();
  if (!login.empty()) std::fprintf(stderr, "%s\n", login.c_str());
  return 1;
}

void ClearReports() {
  WebServiceClientFactory::ClearErrors();
}

} // namespace qxws
