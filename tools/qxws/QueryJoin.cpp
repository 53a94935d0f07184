/*
 * Computes the suffix that appends a typed query to a URL, choosing "?" or "&" from the part of
 * the URL before any "#".
 */
#include "QueryJoin.h"

namespace qxws {

std::string JoinQuery(const std::string& url, const std::string& query) {
  if (query.empty()) return query;
  const std::string bare = query[0] == '?' || query[0] == '&' ? query.substr(1) : query;
  const auto fragment = url.find('#');
  const std::string beforeFragment = url.substr(0, fragment);
  const auto mark = beforeFragment.find('?');
  if (mark == std::string::npos) return "?" + bare;
  const char last = beforeFragment.back();
  if (last == '?' || last == '&') return bare;
  return "&" + bare;
}

} // namespace qxws
