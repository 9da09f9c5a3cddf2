// The simple-shape reader must give exactly the state machine's record, and
// must leave to the state machine every input whose reading needs more than
// it knows.

#include <gtest/gtest.h>

#include <string>

#include "url/parser_paths.h"

namespace velunor::url::detail {
namespace {

void expect_same_as_state_machine(const std::string& input) {
  const auto simple = parse_simple_url(input);
  ASSERT_TRUE(simple) << input;
  const auto full = parse_with_state_machine(input, nullptr);
  ASSERT_TRUE(full) << input;
  EXPECT_TRUE(same_record(simple->record(), full->record()))
      << input << "\n simple: " << simple->href() << "\n full:   " << full->href();
}

TEST(SimpleUrlReader, GivesTheStateMachinesRecord) {
  const char* const inputs[] = {
      "https://portaal.velunor.nl/",
      "https://portaal.velunor.nl",
      "HTTPS://Portaal.VELUNOR.nl:443/Dashboard?Q=1#Top",
      "http://localhost:3000/dashboard",
      "http://127.0.0.1:5173/a",
      "http://127.1/",
      "http://0x7f.1/",
      "http://2130706433",
      "http://1.2.3.4./",
      "ws://h:80/",
      "wss://h:0443",
      "ftp://h:21/x",
      "http://h:/",
      "http://h:",
      "http://h:00000000080/",
      "https://h?",
      "https://h#",
      "https://h/?#",
      "https://h/a//b/",
      "https://a..b./",
      "https://_a-b_.example/",
      "https://h/.well-known/x/..a/a../.%2/%2e%2e%2e",
      "https://h/a^b{c}|d`e\"f<g>h?i'j\"k<l>m`n#o`p\"q<r>s#t?u",
      "https://h/%zz%41?%zz#%zz",
      "https://h/a?b?c/../d#e#f",
      // Opaque paths.
      "mailto:support@velunor.nl?subject=Vraag",
      "MailTo:A@B",
      "mailto:",
      "mailto:?#",
      "sc:a:b/c?d\"<>'`{}#e#f\"<>`",
      "data:text/plain,hi",
      "javascript:alert(1)",
      "a+b-c.d:x",
  };
  for (const char* input : inputs) expect_same_as_state_machine(input);
}

TEST(SimpleUrlReader, LeavesOtherShapesToTheStateMachine) {
  const std::string inputs[] = {
      // Dot segments, in every spelling.
      "https://h/./a",
      "https://h/a/..",
      "https://h/%2E/a",
      "https://h/a/.%2e",
      "https://h/%2e./b",
      "https://h/%2E%2e",
      // Hosts that need more than lowercasing, or fail.
      "https://xn--bcher-kva.de/",
      "https://a.XN--x/",
      "https://b\xC3\xBC"
      "cher.de/",
      "https://a%41.example/",
      "https://[::1]/",
      "http://1.2.3.4.5/",
      "http://h:65536/",
      "http://h:8x/",
      "http://:80/",
      "http://h^/",
      // User-info, slashes and backslashes.
      "http://u@h/",
      "http://u:p@h/",
      "http:///h",
      "http:/h",
      "http:h",
      "http:\\\\h",
      "http:/\\h",
      "https://h\\a",
      // Bytes the state machine strips, removes, repairs or encodes.
      " https://h/",
      "https://h/ ",
      "https://h\t/",
      "https://h/a\nb",
      "https://h/a b",
      "https://h/\x7F",
      "https://h/\xFF",
      "https://h/?\xC3\xA9",
      std::string("https://h/\0", 11),
      // File URLs, hosts and paths of other schemes, opaque paths with
      // spaces or non-ASCII, and no scheme at all.
      "file://h/x",
      "file:x",
      "sc://h/",
      "sc:/x",
      "sc:a b",
      "sc:a ?b",
      "mailto:\xC3\xA9",
      "https:",
      "1a:b",
      ":x",
      "",
  };
  for (const std::string& input : inputs) {
    EXPECT_FALSE(parse_simple_url(input)) << input;
  }
}

}  // namespace
}  // namespace velunor::url::detail
