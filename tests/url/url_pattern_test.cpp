// URL patterns as the grants use them, and the pattern syntax itself.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "url/url_pattern.h"

namespace velunor::url {
namespace {

struct MatchCase {
  const char* pattern;
  const char* input;
  bool match;
};

std::ostream& operator<<(std::ostream& out, const MatchCase& c) {
  return out << c.pattern << " vs " << c.input;
}

class PatternMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PatternMatch, AdmitsExactlyTheMatchingUrls) {
  const MatchCase& c = GetParam();
  const auto pattern = UrlPattern::parse(c.pattern);
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  EXPECT_EQ(pattern->test(c.input), c.match);
}

constexpr const char* kNl = "https://portaal.velunor.nl/*";
constexpr const char* kBe = "https://portaal.velunor.be/*";
constexpr const char* kLocalhost = "http://localhost:*/*";
constexpr const char* kLoopback = "http://127.0.0.1:*/*";

INSTANTIATE_TEST_SUITE_P(
    FourGrants, PatternMatch,
    ::testing::Values(MatchCase{kNl, "https://portaal.velunor.nl/", true},
                      MatchCase{kNl, "https://portaal.velunor.nl/dashboard/inbox?id=3#top", true},
                      MatchCase{kNl, "https://PORTAAL.velunor.nl:443/x", true},
                      MatchCase{kNl, "http://portaal.velunor.nl/", false},
                      MatchCase{kNl, "https://portaal.velunor.nl:8443/", false},
                      MatchCase{kNl, "https://sub.portaal.velunor.nl/", false},
                      MatchCase{kNl, "https://portaal.velunor.nl.evil.example/", false},
                      MatchCase{kNl, "https://portaal.velunor.be/", false},
                      MatchCase{kNl, "wss://portaal.velunor.nl/", false},
                      MatchCase{kBe, "https://portaal.velunor.be/a/b", true},
                      MatchCase{kBe, "https://portaal.velunor.nl/", false},
                      MatchCase{kLocalhost, "http://localhost:3000/", true},
                      MatchCase{kLocalhost, "http://localhost/", true},
                      MatchCase{kLocalhost, "http://LOCALHOST:8080/deep/path?q", true},
                      MatchCase{kLocalhost, "https://localhost:3000/", false},
                      MatchCase{kLocalhost, "http://localhost.evil.example:3000/", false},
                      MatchCase{kLocalhost, "http://127.0.0.1:3000/", false},
                      MatchCase{kLoopback, "http://127.0.0.1:5173/app", true},
                      MatchCase{kLoopback, "http://2130706433:80/", true},
                      MatchCase{kLoopback, "https://127.0.0.1/", false},
                      MatchCase{kLoopback, "http://[::1]:3000/", false},
                      MatchCase{kLoopback, "http://127.0.0.2/", false}));

TEST(GrantPatternInput, UnparsableAddressesNeverMatch) {
  const auto pattern = UrlPattern::parse(kLocalhost);
  ASSERT_TRUE(pattern.ok());
  EXPECT_FALSE(pattern->test("http://localhost:99999/"));
  EXPECT_FALSE(pattern->test("not a url"));
  EXPECT_TRUE(pattern->test("/relative", "http://localhost:1/"));
  EXPECT_FALSE(pattern->test("/relative", "bad base"));
}

// The standard's own syntax.
INSTANTIATE_TEST_SUITE_P(
    Syntax, PatternMatch,
    ::testing::Values(
        // Named groups stop at the component's delimiter.
        MatchCase{"https://e.example/books/:id", "https://e.example/books/12", true},
        MatchCase{"https://e.example/books/:id", "https://e.example/books/12/x", false},
        MatchCase{"https://e.example/books/:id", "https://e.example/books/", false},
        MatchCase{"https://:sub.e.example/", "https://a.e.example/", true},
        MatchCase{"https://:sub.e.example/", "https://a.b.e.example/", false},
        // Wildcards cross delimiters.
        MatchCase{"https://*.e.example/*", "https://a.b.e.example/x/y", true},
        MatchCase{"https://*.e.example/*", "https://e.example/", false},
        // Modifiers.
        MatchCase{"https://e.example/books/:id?", "https://e.example/books", true},
        MatchCase{"https://e.example/books/:id?", "https://e.example/books/1", true},
        MatchCase{"https://e.example/:p+", "https://e.example/a/b/c", true},
        MatchCase{"https://e.example/:p+", "https://e.example/", false},
        MatchCase{"https://e.example/x/:p*", "https://e.example/x", true},
        MatchCase{"https://e.example/x/:p*", "https://e.example/x/a/b", true},
        MatchCase{"https://e.example/{ab}?c", "https://e.example/c", true},
        MatchCase{"https://e.example/{ab}?c", "https://e.example/abc", true},
        MatchCase{"https://e.example/{a:n.}+", "https://e.example/a1.a2.", true},
        // Regexp groups.
        MatchCase{"https://e.example/:id(\\d+)", "https://e.example/42", true},
        MatchCase{"https://e.example/:id(\\d+)", "https://e.example/4x", false},
        MatchCase{"https://e.example/(a|b)/c", "https://e.example/b/c", true},
        MatchCase{"https://e.example/(a|b)/c", "https://e.example/ab/c", false},
        // Escaping makes syntax literal.
        MatchCase{"https://e.example/a\\*b", "https://e.example/a*b", true},
        MatchCase{"https://e.example/a\\*b", "https://e.example/axb", false},
        MatchCase{"https://e.example/\\:id", "https://e.example/:id", true},
        MatchCase{"https://e.example/\\:id", "https://e.example/7", false},
        // Fixed text is canonicalized like the URL it is compared with.
        MatchCase{"https://E.EXAMPLE/a b", "https://e.example/a%20b", true},
        MatchCase{"https://e.example:443/", "https://e.example/", true},
        MatchCase{"https://e.example/?q=1", "https://e.example/?q=1", true},
        MatchCase{"https://e.example/?q=1", "https://e.example/?q=2", false},
        MatchCase{"https://e.example/#frag", "https://e.example/#frag", true},
        // Non-special schemes have opaque paths and no delimiter.
        MatchCase{"mailto\\:*", "mailto:a@b.example", true},
        MatchCase{"data\\:text/*", "data:text/plain,x", true}));

TEST(PatternSyntax, BaseUrlCompletesARelativePattern) {
  const auto pattern = UrlPattern::parse("/books/:id", "https://e.example/shelf/");
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  EXPECT_TRUE(pattern->test("https://e.example/books/1"));
  EXPECT_FALSE(pattern->test("https://other.example/books/1"));
  EXPECT_FALSE(UrlPattern::parse("/books/:id").ok());
}

TEST(PatternSyntax, InvalidPatternsAreErrors) {
  for (const char* text :
       {"https://e.example/(foo", "https://e.example/:a/:a", "https://e.example/(?<n>x)",
        "https://e.example/{a", "https://e.example/:", "https://e.example/((a)",
        "https://e.example/(a)(?b)", "https://e.example/([)", "https://e.example/\\",
        "https://e xample/", "https://e.example:99999/", "1nvalid://x/", "https://[::1/",
        // A hostname group holding what ends a host.
        "https://{sub.}?example{.com/}foo", "https://example{.com?}", "https://ex{#}ample/",
        // Counts the regex library would overflow on.
        "https://l(\\555555555555555555555555555\\d+)", "https://e.example/(a{1,99999999999})"}) {
    const auto pattern = UrlPattern::parse(text);
    EXPECT_FALSE(pattern.ok()) << text;
    if (!pattern.ok()) {
      EXPECT_FALSE(pattern.error().empty()) << text;
    }
  }
}

TEST(PatternMatching, LongValuesStayLinear) {
  const auto pattern = UrlPattern::parse("https://e.example/:a+/*");
  ASSERT_TRUE(pattern.ok());
  std::string path;
  for (int i = 0; i < 50000; ++i) path += "/s";
  EXPECT_TRUE(pattern->test("https://e.example" + path));
  const auto with_regexp = UrlPattern::parse("https://e.example/(.+)");
  ASSERT_TRUE(with_regexp.ok());
  // Too long for the regex engine: refused rather than risk its recursion.
  EXPECT_FALSE(with_regexp->test("https://e.example" + path));
  EXPECT_TRUE(with_regexp->test("https://e.example/s/s"));
}

}  // namespace
}  // namespace velunor::url
