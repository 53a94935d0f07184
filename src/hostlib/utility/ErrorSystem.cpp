// The process-wide error list.

#include "common/Utf8.h"

#include <quorvex/utility/Tovek.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace Tovek {
namespace {

struct Report {
  std::uint64_t serial;
  int level;
  int code;
  GUID source;
  std::wstring message;
  std::wstring text;
};

// The template with each "^0" and "^1" filled in one pass, so an argument
// that itself holds "^0" or "^1" is taken as it is.
std::wstring Compose(std::wstring_view message, std::wstring_view arg0, std::wstring_view arg1) {
  std::wstring text;
  text.reserve(message.size() + arg0.size() + arg1.size());
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == L'^' && i + 1 < message.size() &&
        (message[i + 1] == L'0' || message[i + 1] == L'1')) {
      text += message[i + 1] == L'0' ? arg0 : arg1;
      ++i;
    } else {
      text += message[i];
    }
  }
  return text;
}

std::wstring_view OrEmpty(const wchar_t* text) {
  return text ? std::wstring_view(text) : L"";
}

using ReportList = std::vector<std::shared_ptr<const Report>>;

class cErrorSystemImpl final : public cErrorSystem {
public:
  void Add(eErrorLevel level, const wchar_t* message, const GUID& source, int code,
           const wchar_t* arg0, const wchar_t* arg1) {
    auto report = std::make_shared<Report>();
    report->level = level;
    report->code = code;
    report->source = source;
    // Reports are read by people: bytes that are not UTF-8, escaped in a
    // name or a server's text, show as their Latin-1 characters.
    report->message = qx::utf8::Readable(OrEmpty(message));
    report->text = qx::utf8::Readable(Compose(OrEmpty(message), OrEmpty(arg0), OrEmpty(arg1)));
    const std::lock_guard lock(mutex_);
    report->serial = nextSerial_++;
    reports_.push_back(std::move(report));
  }

  void Clear() {
    const std::lock_guard lock(mutex_);
    reports_.clear();
  }

  void ReportToCallback(ReportCallback callback) override {
    if (!callback) return;
    try {
      for (const auto& report : Snapshot())
        callback(report->text.c_str());
    } catch (...) {
      // A callback that throws ends the walk; nothing leaves the library.
    }
  }

  void Retrieve(RetrieveCallback callback, bool clear) override {
    if (!callback) return;
    std::uint64_t handedOver = 0; // serial of the last report handed over
    try {
      for (const auto& report : Snapshot()) {
        // Copies, so whatever the callback does to its references is ignored.
        int code = report->code;
        const wchar_t* text = report->text.c_str();
        auto textLength = static_cast<unsigned int>(report->text.size());
        const wchar_t* message = report->message.c_str();
        auto level = static_cast<unsigned int>(report->level);
        callback(report->source, code, text, textLength, message, level);
        handedOver = report->serial;
      }
    } catch (...) {
      // As in ReportToCallback; only the reports handed over are cleared.
    }
    if (!clear || handedOver == 0) return;
    // Serials grow, so the handed-over reports still listed form a prefix;
    // reports filed during the callbacks stay.
    const std::lock_guard lock(mutex_);
    const auto firstKept = std::find_if(reports_.begin(), reports_.end(), [&](const auto& report) {
      return report->serial > handedOver;
    });
    reports_.erase(reports_.begin(), firstKept);
  }

  std::size_t Count() override {
    const std::lock_guard lock(mutex_);
    return reports_.size();
  }

  std::wstring Text(std::size_t index) override {
    const auto report = At(index);
    return report ? report->text : std::wstring();
  }

  int Code(std::size_t index) override {
    const auto report = At(index);
    return report ? report->code : 0;
  }

private:
  // Callbacks run on a copy without the lock held, so they may call back
  // into the library.
  ReportList Snapshot() {
    const std::lock_guard lock(mutex_);
    return reports_;
  }

  std::shared_ptr<const Report> At(std::size_t index) {
    const std::lock_guard lock(mutex_);
    return index < reports_.size() ? reports_[index] : nullptr;
  }

  std::mutex mutex_;
  ReportList reports_;
  std::uint64_t nextSerial_ = 1;
};

cErrorSystemImpl& TheErrorSystem() {
  // Never destroyed, so reports filed from other objects' destructors at exit
  // still find the list.
  static auto* const system = new cErrorSystemImpl;
  return *system;
}

} // namespace

cErrorSystem::~cErrorSystem() = default;

cErrorSystem* cErrorSystem::Instance() {
  return &TheErrorSystem();
}

void SetError(eErrorLevel level, const wchar_t* message, const GUID& source, int code,
              const wchar_t* arg0, const wchar_t* arg1) {
  try {
    TheErrorSystem().Add(level, message, source, code, arg0, arg1);
  } catch (...) {
    // Out of memory: the report is dropped rather than thrown at the caller.
  }
}

void ClearErrors() {
  TheErrorSystem().Clear();
}

bool HaveErrors() {
  return TheErrorSystem().Count() != 0;
}

} // namespace Tovek
