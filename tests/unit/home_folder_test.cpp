#include "host/home_folder.h"

#include <gtest/gtest.h>

#include <map>

namespace velunor::host {
namespace {

using Variables = std::map<std::string, std::string, std::less<>>;

EnvironmentLookup environment_of(const Variables& variables) {
  return [variables](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

AccountHomeLookup account_home_of(std::optional<std::string> home) {
  return [home] { return home; };
}

TEST(HomeFolder, TakesHomeElseTheAccountsHomeAndNeverAnythingElse) {
  struct Case {
    const char* what;
    Variables environment;
    std::optional<std::string> account_home;
    std::optional<std::string> expected;  // nothing: an error
  };
  const Case cases[] = {
      {"HOME", {{"HOME", "/home/anna"}}, "/home/other", "/home/anna"},
      {"no HOME", {}, "/home/anna", "/home/anna"},
      {"empty HOME", {{"HOME", ""}}, "/home/anna", "/home/anna"},
      {"relative HOME", {{"HOME", "anna"}}, "/home/anna", "/home/anna"},
      {"no HOME, no account", {}, std::nullopt, std::nullopt},
      {"no HOME, account without a home", {{"HOME", ""}}, "", std::nullopt},
      {"no HOME, account with a relative home", {}, "anna", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto home = home_folder(environment_of(c.environment), account_home_of(c.account_home));
    if (c.expected) {
      ASSERT_TRUE(home) << home.error();
      EXPECT_EQ(*home, *c.expected);
    } else {
      ASSERT_FALSE(home);
      EXPECT_NE(home.error().find("no home folder"), std::string::npos) << home.error();
    }
  }
}

TEST(HomeFolder, XdgBaseFolderIsTheVariableWhenAbsoluteElseBelowTheHome) {
  struct Case {
    const char* what;
    Variables environment;
    std::optional<std::string> account_home;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"absolute", {{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/anna"}}, "/x", "/data"},
      {"absolute without any home", {{"XDG_DATA_HOME", "/data"}}, std::nullopt, "/data"},
      {"unset", {{"HOME", "/home/anna"}}, "/x", "/home/anna/.local/share"},
      {"empty", {{"XDG_DATA_HOME", ""}, {"HOME", "/home/anna"}}, "/x", "/home/anna/.local/share"},
      {"relative", {{"XDG_DATA_HOME", "data"}}, "/home/anna", "/home/anna/.local/share"},
      {"unset, no HOME", {}, "/home/anna", "/home/anna/.local/share"},
      {"unset, no home at all", {}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto folder =
        xdg_base_folder("XDG_DATA_HOME", ".local/share", environment_of(c.environment),
                        account_home_of(c.account_home));
    if (c.expected) {
      ASSERT_TRUE(folder) << folder.error();
      EXPECT_EQ(*folder, *c.expected);
    } else {
      EXPECT_FALSE(folder);
    }
  }
}

}  // namespace
}  // namespace velunor::host
