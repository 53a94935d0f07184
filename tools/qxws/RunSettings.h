#pragma once

// The library's host settings for one run of qxws get, from its flags
// (--compressed, --no-compressed, --retry N, --no-cache): written into a
// registry file of the run's own and handed to the library with
// SetZelRegKey. Without such flags the library's defaults hold.

#include "CommandLine.h"
#include "TempFolder.h"

#include <optional>
#include <vector>

namespace qxws {

// The options of the flags, for the command's table of options.
const std::vector<OptionSpec>& RunSettingsOptions();

class RunSettings {
public:
  // Throws UsageError for flags that contradict each other or a bad count.
  explicit RunSettings(const CommandLine& line);
  ~RunSettings();
  RunSettings(const RunSettings&) = delete;
  RunSettings& operator=(const RunSettings&) = delete;

private:
  std::optional<TempFolder> m_folder;
};

} // namespace qxws
