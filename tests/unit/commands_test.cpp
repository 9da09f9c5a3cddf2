// Dispatch of page commands and the reading of their arguments.

#include "commands/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "commands/arguments.h"
#include "commands/caller_rule.h"
#include "commands/command_table.h"
#include "commands/records.h"
#include "config/permissions.h"
#include "fake_host.h"
#include "shell/window_shell.h"

namespace velunor::commands {
namespace {

using nlohmann::json;
using testing::FakeHost;

// What a reply delivered, and how often.
struct Answer {
  int replies = 0;
  std::optional<json> value;
  std::string error;
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VELUNOR_PORTAL_URL");
    for (const char* window : {"main", "popout-1"}) {
      ASSERT_TRUE(
          shell::build_portal_window(app::AppHandle{host, state}, window, std::nullopt).ok());
    }
    host.calls.clear();
  }

  Answer call(const std::string& name, const json& args, const std::string& window = "main") {
    Answer answer;
    handle_command(app::AppHandle{host, state}, CommandCall{name, args, {window + "-bar", window}},
                   [&answer](Result<json> result) {
                     ++answer.replies;
                     if (result) {
                       answer.value = *result;
                     } else {
                       answer.error = result.error();
                     }
                   });
    return answer;
  }

  FakeHost host;
  app::SharedState state;
};

TEST_F(DispatchTest, CommandsReadTheirArgumentsOrAnswerWithTheHostsErrors) {
  struct Case {
    std::string name;
    json args;
    std::string window;
    std::string error;          // empty: answers null
    std::string expected_call;  // host operation the behaviour must reach
  };
  const std::string invalid_action = "invalid args `action` for command `";
  const std::vector<Case> cases = {
      {"portal_nav", {{"action", "reload"}}, "main", "", "run_script main-page"},
      {"portal_nav", {{"action", "back"}}, "popout-1", "", "run_script popout-1-page"},
      {"portal_nav", {{"action", "nowhere"}}, "main", "", ""},
      {"window_action", {{"action", "minimize"}}, "popout-1", "", "minimize popout-1"},
      {"window_action", {{"action", "minimize"}, {"extra", {1, 2}}}, "main", "", "minimize main"},
      {"window_action", json::parse(R"({"action":"minimize","Action":3})"), "main", "",
       "minimize main"},
      {"window_action",
       {{"action", 3}},
       "main",
       invalid_action + "window_action`: expected a string",
       ""},
      {"window_action",
       {{"action", true}},
       "main",
       invalid_action + "window_action`: expected a string",
       ""},
      {"portal_nav",
       {{"action", nullptr}},
       "main",
       invalid_action + "portal_nav`: missing required key",
       ""},
      {"portal_nav", json::object(), "main", invalid_action + "portal_nav`: missing required key",
       ""},
      {"portal_nav", json(nullptr), "main", invalid_action + "portal_nav`: missing required key",
       ""},
      {"portal_nav", json::array({"reload"}), "main",
       invalid_action + "portal_nav`: missing required key", ""},
      {"portal_nav",
       {{"ACTION", "reload"}},
       "main",
       invalid_action + "portal_nav`: missing required key",
       ""},
      {"Portal_nav", {{"action", "reload"}}, "main", "command Portal_nav not found", ""},
      {"WINDOW_ACTION", {{"action", "minimize"}}, "main", "command WINDOW_ACTION not found", ""},
      {"window_action ", {{"action", "minimize"}}, "main", "command window_action  not found", ""},
      {"", json::object(), "main", "command  not found", ""},
      // Names spelt otherwise stay unknown.
      {"desktop_ready", json::object(), "main", "", ""},
      {"desktop_Ready", json::object(), "main", "command desktop_Ready not found", ""},
      {"install_Update", json::object(), "main", "command install_Update not found", ""},
      {"plugin:window|start_dragging", json::object(), "main",
       "command plugin:window|start_dragging not found", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump() + " from " + c.window);
    host.calls.clear();
    const Answer answer = call(c.name, c.args, c.window);
    EXPECT_EQ(answer.replies, 1);
    if (!c.error.empty()) {
      EXPECT_EQ(answer.error, c.error);
      EXPECT_TRUE(host.calls.empty()) << "a refused call must not reach the host";
      continue;
    }
    EXPECT_EQ(answer.value, json(nullptr));
    if (c.expected_call.empty()) {
      EXPECT_TRUE(host.calls.empty());
    } else {
      EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), c.expected_call), host.calls.end());
    }
  }
}

TEST_F(DispatchTest, WindowCommandsActOnlyOnTheCallingWindow) {
  call("window_action", {{"action", "maximize"}}, "popout-1");
  EXPECT_TRUE(host.windows.at("popout-1").maximized);
  EXPECT_FALSE(host.windows.at("main").maximized);
  call("portal_nav", {{"action", "reload"}}, "popout-1");
  EXPECT_EQ(host.scripts_in("popout-1-page"), std::vector<std::string>{"location.reload()"});
  EXPECT_TRUE(host.scripts_in("main-page").empty());
}

TEST(CommandTable, RegistersOnlyCommandsOfThePermissionGroup) {
  for (std::string_view name : command_names()) {
    EXPECT_NE(std::find(config::kCommandNames.begin(), config::kCommandNames.end(), name),
              config::kCommandNames.end())
        << name;
  }
}

// Argument reading outside any command, with the keys and records the later
// commands declare.
template <typename T>
Status first_error(const Result<T>& result) {
  if (result) return {};
  return make_error(result.error());
}

struct ReadCase {
  const char* what;
  const char* command;
  const char* args;
  const char* error;  // nullptr: accepted
};

void expect_reads(const std::vector<ReadCase>& cases, Status (*read)(const ArgumentReader& args)) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.args);
    const json args = json::parse(c.args);
    const Status status = read(ArgumentReader(c.command, args));
    if (c.error == nullptr) {
      EXPECT_TRUE(status.ok()) << status.error();
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error(), c.error);
    }
  }
}

TEST(ArgumentRecords, RecordsAreValidatedFieldByField) {
  expect_reads(
      {
          {"call report, required fields only", "desktop_call",
           R"({"call":{"callId":"c1","state":"ringing"}})", nullptr},
          {"call report with further keys", "desktop_call",
           R"({"call":{"callId":"c1","state":"ended","extra":{"x":1},"fromNumber":"+31"}})",
           nullptr},
          {"call report without state", "desktop_call", R"({"call":{"callId":"c1"}})",
           "invalid args `call.state` for command `desktop_call`: missing required key"},
          {"call report with null state", "desktop_call",
           R"({"call":{"callId":"c1","state":null}})",
           "invalid args `call.state` for command `desktop_call`: missing required key"},
          {"call report with numeric id", "desktop_call", R"({"call":{"callId":7,"state":"x"}})",
           "invalid args `call.callId` for command `desktop_call`: expected a string"},
          {"mistyped optional field", "desktop_call",
           R"({"call":{"callId":"c","state":"x","lineLabel":5}})",
           "invalid args `call.lineLabel` for command `desktop_call`: expected a string"},
          {"record as text", "desktop_call", R"({"call":"c1"})",
           "invalid args `call` for command `desktop_call`: expected an object"},
          {"record as array in field order", "desktop_call", R"({"call":["c1","ringing"]})",
           "invalid args `call` for command `desktop_call`: expected an object"},
          {"record missing", "desktop_call", R"({"Call":{"callId":"c","state":"x"}})",
           "invalid args `call` for command `desktop_call`: missing required key"},
          {"record null", "desktop_call", R"({"call":null})",
           "invalid args `call` for command `desktop_call`: missing required key"},
      },
      [](const ArgumentReader& args) { return first_error(read_call_report(args, "call")); });

  expect_reads(
      {
          {"notice", "desktop_notify", R"({"notice":{"id":"n","title":"T","category":"chat"}})",
           nullptr},
          {"notice without title", "desktop_notify", R"({"notice":{"id":"n","text":"t"}})",
           "invalid args `notice.title` for command `desktop_notify`: missing required key"},
          {"notice with a boolean href", "desktop_notify",
           R"({"notice":{"id":"n","title":"T","href":false}})",
           "invalid args `notice.href` for command `desktop_notify`: expected a string"},
      },
      [](const ArgumentReader& args) { return first_error(read_notice(args, "notice")); });

  expect_reads(
      {
          {"action and id only", "toast_action", R"({"input":{"action":"dismiss","id":"c:1"}})",
           nullptr},
          {"id only", "toast_action", R"({"input":{"id":"c:1"}})",
           "invalid args `input.action` for command `toast_action`: missing required key"},
      },
      [](const ArgumentReader& args) { return first_error(read_toast_action(args, "input")); });
}

TEST(ArgumentRecords, NullAndAbsentOptionalFieldsReadAlike) {
  const json with_null = json::parse(
      R"({"notice":{"id":"n","title":"T","text":null,"href":null,"category":"email"}})");
  const json without = json::parse(R"({"notice":{"id":"n","title":"T","category":"email"}})");
  const auto a = read_notice(ArgumentReader("desktop_notify", with_null), "notice");
  const auto b = read_notice(ArgumentReader("desktop_notify", without), "notice");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, *b);
  EXPECT_FALSE(a->text.has_value());
  EXPECT_EQ(a->category, "email");

  const json full = json::parse(
      R"({"input":{"action":"reply","id":"wa:9","callId":"c","href":"/x","conversationId":"k",
          "text":"Hallo"}})");
  const auto input = read_toast_action(ArgumentReader("toast_action", full), "input");
  ASSERT_TRUE(input.ok());
  EXPECT_EQ(*input, (ToastAction{"reply", "wa:9", "c", "/x", "k", "Hallo"}));
}

TEST(ArgumentRecords, BadgeCountIsAnIntegerFromZeroTo4294967295) {
  const char* range =
      "invalid args `count` for command `desktop_set_badge`: "
      "expected an integer from 0 to 4294967295";
  expect_reads(
      {
          {"zero", "desktop_set_badge", R"({"count":0})", nullptr},
          {"largest", "desktop_set_badge", R"({"count":4294967295})", nullptr},
          {"one too many", "desktop_set_badge", R"({"count":4294967296})", range},
          {"beyond 64 bits", "desktop_set_badge", R"({"count":18446744073709551616})", range},
          {"negative", "desktop_set_badge", R"({"count":-1})", range},
          {"fraction", "desktop_set_badge", R"({"count":1.5})", range},
          {"whole number written with a fraction", "desktop_set_badge", R"({"count":3.0})", range},
          {"exponent", "desktop_set_badge", R"({"count":1e2})", range},
          {"text", "desktop_set_badge", R"({"count":"3"})", range},
          {"boolean", "desktop_set_badge", R"({"count":true})", range},
          {"null", "desktop_set_badge", R"({"count":null})",
           "invalid args `count` for command `desktop_set_badge`: missing required key"},
      },
      [](const ArgumentReader& args) { return first_error(read_badge_count(args)); });

  const json largest = json::parse(R"({"count":4294967295})");
  EXPECT_EQ(*read_badge_count(ArgumentReader("desktop_set_badge", largest)), 4294967295u);
}

TEST(ArgumentReading, BooleansAndNumbersKeepTheirJsonType) {
  expect_reads(
      {
          {"reply outcome", "desktop_reply_result", R"({"id":"wa:1","ok":false})", nullptr},
          {"ok as text", "desktop_reply_result", R"({"id":"wa:1","ok":"true"})",
           "invalid args `ok` for command `desktop_reply_result`: expected a boolean"},
          {"ok as number", "desktop_reply_result", R"({"id":"wa:1","ok":1})",
           "invalid args `ok` for command `desktop_reply_result`: expected a boolean"},
      },
      [](const ArgumentReader& args) {
        bool ok = false;
        std::string id;
        FieldReader fields(args);
        fields.read("id", id);
        fields.read("ok", ok);
        return fields.status();
      });
  expect_reads(
      {
          {"height with fraction", "toast_resize", R"({"height":120.5})", nullptr},
          {"height zero", "toast_resize", R"({"height":0})", nullptr},
          {"height as text", "toast_resize", R"({"height":"120"})",
           "invalid args `height` for command `toast_resize`: expected a number"},
          {"height missing", "toast_resize", R"({})",
           "invalid args `height` for command `toast_resize`: missing required key"},
      },
      [](const ArgumentReader& args) { return first_error(args.number("height")); });

  const json height = json::parse(R"({"height":120.5})");
  EXPECT_EQ(*ArgumentReader("toast_resize", height).number("height"), 120.5);
}

TEST(CallerRule, OnlyTheMainWindowsPageIsTheMainPage) {
  EXPECT_TRUE(is_main_page("main-page"));
  for (const char* label : {"popout-1-page", "main-bar", "Main-page", "main-page ", "main", "toast",
                            "xmain-page", ""}) {
    EXPECT_FALSE(is_main_page(label)) << label;
  }
}

}  // namespace
}  // namespace velunor::commands
