/*
 * Cuts the text at its newlines and parses each piece on its own, so that a bad line fails the
 * test without losing the values after it.
 */
#include "tests/support/JsonLines.h"

#include <gtest/gtest.h>

namespace dimcut {
namespace testing {

std::vector<nlohmann::json> jsonLines(const std::string& text) {
  std::vector<nlohmann::json> values;
  int number = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::size_t next = end + 1;
    if (end > at && text[end - 1] == '\r') --end;
    std::string line = text.substr(at, end - at);
    at = next;
    ++number;
    // With exceptions turned off, a syntax error comes back as a discarded value instead of a
    // throw.
    nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
    if (value.is_discarded()) {
      ADD_FAILURE() << "line " << number << " is not JSON: " << line;
      continue;
    }
    values.push_back(std::move(value));
  }
  return values;
}

}  // namespace testing
}  // namespace dimcut
