#include "host/permission_answers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velunor::host {
namespace {

namespace fs = std::filesystem;

class PermissionAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("velunor-answers-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  void write(const std::string& text) const { std::ofstream(file()) << text; }
  std::string read() const {
    std::ostringstream text;
    text << std::ifstream(file()).rdbuf();
    return text.str();
  }
  fs::path file() const { return folder / "permissions.json"; }
  fs::path folder;
};

constexpr const char* kPortal = "https://portaal.example";

TEST_F(PermissionAnswersTest, AnswersAreKeptPerOriginAndFeature) {
  const PermissionAnswers answers(file());
  EXPECT_EQ(answers.find(kPortal, "microphone"), std::nullopt);
  answers.remember(kPortal, "microphone", true);
  answers.remember(kPortal, "camera", false);
  answers.remember("https://other.example", "microphone", false);
  EXPECT_EQ(answers.find(kPortal, "microphone"), true);
  EXPECT_EQ(answers.find(kPortal, "camera"), false);
  EXPECT_EQ(answers.find("https://other.example", "microphone"), false);
  EXPECT_EQ(answers.find(kPortal, "screen"), std::nullopt);
  EXPECT_EQ(parse_permission_answers(read()).size(), 2u);
}

// An object whose one value is nested `depth` arrays deep.
std::string deeply_nested(int depth) {
  const auto count = static_cast<std::size_t>(depth);
  return R"({"a": )" + std::string(count, '[') + std::string(count, ']') + "}";
}

TEST_F(PermissionAnswersTest, AnythingButTheExpectedShapeIsNoAnswers) {
  const std::string origin = R"("https://portaal.example")";
  const std::string cases[] = {
      "",
      "{\"",
      "[]",
      "null",
      R"({"https://portaal.example": true})",
      R"({"https://portaal.example": {"microphone": 1}})",
      R"({"https://portaal.example": {"microphone": {"deeper": true}}})",
      // One bad entry spoils the file: it was not written by this program.
      R"({"https://a.example": {"camera": true}, "https://portaal.example": []})",
      deeply_nested(200'000),
      "{" + origin + R"(: {"microphone": true})" + std::string(2 << 20, ' ') + "}",
  };
  for (const std::string& text : cases) {
    EXPECT_TRUE(parse_permission_answers(text).empty()) << text.substr(0, 80);
    write(text);
    const PermissionAnswers answers(file());
    EXPECT_EQ(answers.find(kPortal, "microphone"), std::nullopt) << text.substr(0, 80);
    // A new answer starts the file afresh.
    answers.remember(kPortal, "camera", true);
    EXPECT_EQ(read(), "{\n  \"https://portaal.example\": {\n    \"camera\": true\n  }\n}\n");
  }
}

}  // namespace
}  // namespace velunor::host
