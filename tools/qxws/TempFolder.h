#pragma once

// A private folder for the tool's own temporary files, removed with them.

#include <string>

namespace qxws {

class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

} // namespace qxws
