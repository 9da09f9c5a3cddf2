#include "host/accept_languages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velunor::host {
namespace {

TEST(AcceptLanguagesTest, DutchFirstThenTheSystemsOwnWithFallingWeights) {
  const struct {
    const char* what;
    std::vector<std::string> system;
    const char* header;
  } cases[] = {
      {"no system languages", {}, "nl-NL,nl;q=0.9"},
      {"the C locale", {"C"}, "nl-NL,nl;q=0.9"},
      {"English", {"en-US", "en"}, "nl-NL,nl;q=0.9,en-US;q=0.8,en;q=0.7"},
      {"Dutch already, in any case", {"nl-NL", "NL", "nl-BE"}, "nl-NL,nl;q=0.9,nl-BE;q=0.8"},
      {"repeats named once", {"de-DE", "de-de", "de"}, "nl-NL,nl;q=0.9,de-DE;q=0.8,de;q=0.7"},
      {"script subtags", {"sr-Latn-RS"}, "nl-NL,nl;q=0.9,sr-Latn-RS;q=0.8"},
      {"not language tags",
       {"en_US", "en-", "-en", "e", "en US", "en,de", "en;q=1", "toolonglang", "de-123456789", ""},
       "nl-NL,nl;q=0.9"},
      {"weights stop at 0.1",
       {"fr", "de", "es", "it", "pt", "sv", "da", "fi", "pl"},
       "nl-NL,nl;q=0.9,fr;q=0.8,de;q=0.7,es;q=0.6,it;q=0.5,pt;q=0.4,sv;q=0.3,da;q=0.2,fi;q=0.1,"
       "pl;q=0.1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accept_languages(c.system), c.header) << c.what;
  }
}

}  // namespace
}  // namespace velunor::host
