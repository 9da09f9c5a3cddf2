// Sign-in prompts for HTTP authentication: only the page's own origin may
// ask, the prompt names it with its scheme, and plain http is warned about.

#include "host/sign_in_question.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace velunor::host {
namespace {

const std::array<std::string, 2> kPage{"http://127.0.0.1:8080/dashboard/",
                                       "http://127.0.0.1:8080/dashboard/"};

TEST(SignInQuestion, OnlyThePagesOwnOriginMayAsk) {
  struct Case {
    const char* what;
    std::string request;
    std::array<std::string, 2> page;
    bool asked;
  };
  const Case cases[] = {
      {"own origin", "http://127.0.0.1:8080/secure/", kPage, true},
      {"the page it is going to",
       "http://127.0.0.1:8080/secure/",
       {"", "http://127.0.0.1:8080/secure/"},
       true},
      {"foreign frame", "http://127.0.0.2:8080/secure/", kPage, false},
      {"other port", "http://127.0.0.1:9090/secure/", kPage, false},
      {"other scheme", "https://127.0.0.1:8080/secure/", kPage, false},
      {"no origin", "data:text/html,x", {"data:text/html,x", "data:text/html,x"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(site_sign_in_question(c.request, c.page, "demo").has_value(), c.asked) << c.what;
  }
}

TEST(SignInQuestion, ThePromptNamesSchemeAndHostAndWarnsOnPlainHttp) {
  const auto plain = site_sign_in_question("http://127.0.0.1:8080/secure/", kPage, "Velunor demo");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->text,
            "http://127.0.0.1:8080 vraagt om een gebruikersnaam en wachtwoord.\n"
            "De server noemt dit: \"Velunor demo\".");
  EXPECT_TRUE(plain->unencrypted);
  const std::array<std::string, 2> secure_page{"https://portaal.example/dashboard/", ""};
  const auto secure = site_sign_in_question("https://portaal.example/secure/", secure_page, "");
  ASSERT_TRUE(secure);
  EXPECT_EQ(secure->text, "https://portaal.example vraagt om een gebruikersnaam en wachtwoord.");
  EXPECT_FALSE(secure->unencrypted);
  const auto proxy = proxy_sign_in_question("proxy.example:3128", "Velunor proxy");
  EXPECT_TRUE(proxy.text.starts_with("De proxyserver proxy.example:3128 vraagt")) << proxy.text;
}

TEST(SignInQuestion, TheServersRealmIsOneShortLineReadAsItIs) {
  const auto tricked = site_sign_in_question("http://127.0.0.1:8080/secure/", kPage,
                                             "Bank\nVelunor\xE2\x80\xAEnimda");
  ASSERT_TRUE(tricked);
  EXPECT_TRUE(tricked->text.ends_with("\"BankVelunornimda\".")) << tricked->text;
  const auto long_realm =
      site_sign_in_question("http://127.0.0.1:8080/secure/", kPage, std::string(500, 'r'));
  ASSERT_TRUE(long_realm);
  EXPECT_TRUE(long_realm->text.ends_with(std::string(120, 'r') + "…\".")) << long_realm->text;
}

}  // namespace
}  // namespace velunor::host
