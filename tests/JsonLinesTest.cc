// The tests' reader of JSON Lines: where lines end, and a line that is no
// JSON value failing the test that reads it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/JsonLines.h"

namespace dimcut {
namespace testing {
namespace {

using Json = nlohmann::json;

TEST(JsonLines, ReadsEveryLineWhateverItsEnd) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Json> values;
  };
  const Case cases[] = {
      {"no text", "", {}},
      {"lines ended by LF", "{\"a\":1}\n[2]\n", {Json{{"a", 1}}, Json::array({2})}},
      {"lines ended by CR LF", "{\"a\":1}\r\n\"x\"\r\n", {Json{{"a", 1}}, Json("x")}},
      {"a last line without its end", "{}\n{\"b\":true}", {Json::object(), Json{{"b", true}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(jsonLines(k.text), k.values);
  }
}

TEST(JsonLines, NamesALineThatIsNotJsonAndLeavesItOut) {
  static std::vector<Json> read;
  EXPECT_NONFATAL_FAILURE(read = jsonLines("{}\nnot json\n[1]\n"), "line 2 is not JSON: not json");
  EXPECT_EQ(read, (std::vector<Json>{Json::object(), Json::array({1})}));
  EXPECT_NONFATAL_FAILURE(jsonLines("{}\r\n\r\n{}\r\n"), "line 2 is not JSON: ");
  EXPECT_NONFATAL_FAILURE(jsonLines("{\"a\":1} {\"b\":2}\n"), "line 1 is not JSON");
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
