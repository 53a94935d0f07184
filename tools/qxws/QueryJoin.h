#pragma once

#include <string>

namespace qxws {

// The text to append to `url` for the query a person typed: "SERVICE=WMS"
// gets a "?", or a "&" when the URL already has a query; a leading "?" on a
// URL with a query becomes "&", a leading "&" on one without becomes "?". A
// URL that ends in "?" or "&" takes the query as it is, without its mark.
std::string JoinQuery(const std::string& url, const std::string& query);

} // namespace qxws
