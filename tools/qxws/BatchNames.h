#pragma once

// The file names of qxws get with many URLs: each URL's last path segment,
// made unique within the run (the rule is told in 'qxws help get').

#include <map>
#include <string>

namespace qxws {

// The last segment of the URL's path (before any query or fragment),
// percent-decoded; a slash, NUL or control character in it becomes '_'. A
// path that ends in '/' (or a segment "." or "..") gives "index.html".
std::string LastSegmentName(const std::string& url);

// Hands out names, each once: a name already given gets "-2", "-3", ...
// before its extension ("5.png", "5-2.png", "5-3.png").
class UniqueNames {
public:
  std::string Take(const std::string& name);

private:
  std::map<std::string, int> m_given;
};

} // namespace qxws
