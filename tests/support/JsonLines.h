// Reads JSON Lines, the form of dimcut's JSON listing and of the browser
// core's answers: one JSON value a line.
#ifndef DIMCUT_TESTS_SUPPORT_JSONLINES_H_
#define DIMCUT_TESTS_SUPPORT_JSONLINES_H_

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace dimcut {
namespace testing {

// The value of every line of `text`, in order. A line ends at "\n"; a "\r"
// before it (the line end of a Windows host) is not part of the line, and
// the last line may lack its end. An empty text has no lines. A line that
// is no JSON value, an empty one too, fails the running test, which is
// told its number and text, and is left out.
std::vector<nlohmann::json> jsonLines(const std::string& text);

}  // namespace testing
}  // namespace dimcut

#endif  // DIMCUT_TESTS_SUPPORT_JSONLINES_H_
