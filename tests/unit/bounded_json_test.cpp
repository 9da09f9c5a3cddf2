#include "common/bounded_json.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace velunor {
namespace {

constexpr JsonLimits kLimits{.max_bytes = 64, .max_depth = 2};

std::string nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(BoundedJsonTest, AcceptsOnlyTextWithinTheLimits) {
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      {R"({"a": {"b": true}})", true},
      {nested(2), true},
      {nested(3), false},
      {R"({"a": {"b": [1]}})", false},
      // Brackets inside strings, also after escaped quotes, are text.
      {R"({"[[[": "\"{{{{"})", true},
      {R"({"a\\": {"b": {}}})", false},
      {"7", true},
      {std::string(64, ' ') + "1", false},
      {R"({"a": )", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_bounded_json(c.text, kLimits).ok(), c.accepted) << c.text;
  }
}

TEST(BoundedJsonTest, ReadsNoMoreOfAFileThanTheLimit) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("velunor-bounded-" + std::to_string(::getpid()) + ".json");
  {
    std::ofstream out(file);
    out << R"({"a": 1})";
  }
  const auto small = read_bounded_json(file, kLimits);
  ASSERT_TRUE(small.ok());
  EXPECT_EQ((*small)["a"], 1);
  {
    std::ofstream out(file);
    out << "[" << std::string(1 << 20, ' ') << "]";
  }
  EXPECT_FALSE(read_bounded_json(file, kLimits).ok());
  std::filesystem::remove(file);
  EXPECT_FALSE(read_bounded_json(file, kLimits).ok());
  // Not a regular file, endless.
  EXPECT_FALSE(read_bounded_json("/dev/zero", kLimits).ok());
}

}  // namespace
}  // namespace velunor
