// The engine switches the program adds to the user's own.

#include "host/qt/engine_switches.h"

#include <gtest/gtest.h>

namespace velunor::host::qt {
namespace {

TEST(EngineSwitches, TheFeatureJoinsTheListTheEngineReads) {
  struct Case {
    const char* users;
    const char* composed;
  };
  const Case cases[] = {
      {"", "--disable-features=X"},
      {"  ", "--disable-features=X"},
      {"--use-fake-device-for-media-stream",
       "--use-fake-device-for-media-stream --disable-features=X"},
      {"--disable-features=A,B --no-sandbox", "--disable-features=A,B,X --no-sandbox"},
      {"--disable-features=", "--disable-features=X"},
      {"-disable-features=A", "-disable-features=A,X"},
      // The engine reads only the last list: the feature must be in that one.
      {"--disable-features=A --disable-features=B", "--disable-features=A --disable-features=B,X"},
      // Enabling does not count: a feature both enabled and disabled is off.
      {"--enable-features=X:grace_period_seconds/10",
       "--enable-features=X:grace_period_seconds/10 --disable-features=X"},
      {"--disable-features-list=A", "--disable-features-list=A --disable-features=X"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(with_feature_disabled(c.users, "X"), c.composed) << '"' << c.users << '"';
  }
}

TEST(EngineSwitches, TheUsersOwnComeBackWhenTheEngineHasStarted) {
  const char* variable = kEngineFlagsVariable.data();
  for (const std::optional<QByteArray>& users :
       {std::optional<QByteArray>(), std::optional<QByteArray>("--disable-features=A")}) {
    if (users) {
      qputenv(variable, *users);
    } else {
      qunsetenv(variable);
    }
    {
      const EngineSwitches switches;
      EXPECT_TRUE(qgetenv(variable).contains("IntensiveWakeUpThrottling"));
    }
    EXPECT_EQ(qEnvironmentVariableIsSet(variable), users.has_value());
    if (users) {
      EXPECT_EQ(qgetenv(variable), *users);
    }
  }
  qunsetenv(variable);
}

}  // namespace
}  // namespace velunor::host::qt
