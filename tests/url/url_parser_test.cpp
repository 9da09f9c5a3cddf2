// The parser's reading of the addresses policy code depends on. The
// differential test against Node covers breadth; these pin the cases a
// crafted address would use to slip past a host check.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "url/url.h"

namespace velunor::url {
namespace {

struct HostCase {
  const char* input;
  const char* hostname;  // nullptr: the parse must fail
  const char* port;
};

// Keeps gtest's failure output readable.
std::ostream& operator<<(std::ostream& out, const HostCase& c) {
  return out << c.input;
}

class ParsedHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(ParsedHost, MatchesTheStandardsReading) {
  const HostCase& c = GetParam();
  const auto url = parse(c.input);
  if (c.hostname == nullptr) {
    EXPECT_FALSE(url.has_value()) << c.input << " parsed as " << url->href();
    return;
  }
  ASSERT_TRUE(url.has_value()) << c.input;
  EXPECT_EQ(url->hostname(), c.hostname) << c.input;
  EXPECT_EQ(url->port(), c.port) << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParsedHost,
    ::testing::Values(
        // Backslashes, tabs and newlines are read as the engine reads them.
        HostCase{"https:\\\\evil.example\\portaal.velunor.nl", "evil.example", ""},
        HostCase{"https://portaal.velunor.nl\\@evil.example/", "portaal.velunor.nl", ""},
        HostCase{"ht\ttps://por\ntaal.velunor.nl/", "portaal.velunor.nl", ""},
        HostCase{"  https://a.example/  ", "a.example", ""},
        // User-info never becomes the host.
        HostCase{"https://portaal.velunor.nl@evil.example/", "evil.example", ""},
        HostCase{"https://user:pw@a.example:8443/", "a.example", "8443"},
        HostCase{"https://a@b@c.example/", "c.example", ""},
        HostCase{"https://@a.example/", "a.example", ""},
        HostCase{"https://a.example@/", nullptr, ""},
        // Every IPv4 form lands on the dotted quad.
        HostCase{"http://2130706433/", "127.0.0.1", ""},
        HostCase{"http://0x7f.1/", "127.0.0.1", ""},
        HostCase{"http://0177.0.0.1/", "127.0.0.1", ""}, HostCase{"http://127.1/", "127.0.0.1", ""},
        HostCase{"http://127.0.0.1./", "127.0.0.1", ""},
        HostCase{"http://%31%32%37.0.0.1/", "127.0.0.1", ""},
        HostCase{"http://3232261130/", "192.168.100.10", ""},
        HostCase{"http://0x0.0.0.0/", "0.0.0.0", ""}, HostCase{"http://1.2.3.256/", nullptr, ""},
        HostCase{"http://08.0.0.1/", nullptr, ""}, HostCase{"http://foo.0x4/", nullptr, ""},
        HostCase{"http://4294967296/", nullptr, ""},
        // IPv6 with compression.
        HostCase{"http://[0:0:0:0:0:0:0:1]:3000/", "[::1]", "3000"},
        HostCase{"http://[::ffff:127.0.0.1]/", "[::ffff:7f00:1]", ""},
        HostCase{"http://[1:0:0:2::3:0]/", "[1::2:0:0:3:0]", ""},
        HostCase{"http://[1:::2]/", nullptr, ""},
        // IDNA, case and percent-encoded hosts.
        HostCase{"https://PORTAAL.Velunor.NL/", "portaal.velunor.nl", ""},
        HostCase{"https://bücher.example/", "xn--bcher-kva.example", ""},
        HostCase{"https://ＥＸＡＭＰＬＥ.com/", "example.com", ""},
        HostCase{"https://portaal%2Evelunor.nl/", "portaal.velunor.nl", ""},
        HostCase{"https://a%2Fb.example/", nullptr, ""},
        HostCase{"https://xn--a.example/", nullptr, ""},
        HostCase{"https://a\u200db.example/", nullptr, ""},
        // Ports: defaults vanish, out of range fails.
        HostCase{"https://a.example:443/", "a.example", ""},
        HostCase{"http://a.example:0443/", "a.example", "443"},
        HostCase{"http://localhost:65536/", nullptr, ""},
        HostCase{"http://localhost:3x/", nullptr, ""},
        // Opaque hosts of other schemes keep their case and are not IDNA-mapped.
        HostCase{"sc://Ab%41ü/", "Ab%41%C3%BC", ""}, HostCase{"sc://a b/", nullptr, ""}));

TEST(UrlParser, ResolvesReferencesAgainstABase) {
  const auto base = parse("https://portaal.velunor.nl/dashboard/inbox?x=1#top");
  ASSERT_TRUE(base);
  const struct {
    const char* reference;
    const char* href;
  } cases[] = {
      {"", "https://portaal.velunor.nl/dashboard/inbox?x=1"},
      {"#a", "https://portaal.velunor.nl/dashboard/inbox?x=1#a"},
      {"?q", "https://portaal.velunor.nl/dashboard/inbox?q"},
      {"../../../x", "https://portaal.velunor.nl/x"},
      {"//evil.example/p", "https://evil.example/p"},
      {"\\\\evil.example/p", "https://evil.example/p"},
      {"/%2e%2E/a/./b", "https://portaal.velunor.nl/a/b"},
      {"http:relative", "http://relative/"},
      {"https:relative", "https://portaal.velunor.nl/dashboard/relative"},
  };
  for (const auto& c : cases) {
    const auto url = parse(c.reference, &*base);
    ASSERT_TRUE(url) << c.reference;
    EXPECT_EQ(url->href(), c.href) << c.reference;
  }
  const auto opaque_base = parse("mailto:a@b.example");
  ASSERT_TRUE(opaque_base);
  EXPECT_FALSE(parse("x", &*opaque_base));
  EXPECT_EQ(parse("#f", &*opaque_base)->href(), "mailto:a@b.example#f");
}

TEST(UrlParser, GettersFollowTheApi) {
  const auto url = parse("HTTPS://u:p@Portaal.Velunor.nl:8443/a b/^?q=' x#f`");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://u:p@portaal.velunor.nl:8443/a%20b/%5E?q=%27%20x#f%60");
  EXPECT_EQ(url->protocol(), "https:");
  EXPECT_EQ(url->username(), "u");
  EXPECT_EQ(url->password(), "p");
  EXPECT_EQ(url->host(), "portaal.velunor.nl:8443");
  EXPECT_EQ(url->pathname(), "/a%20b/%5E");
  EXPECT_EQ(url->search(), "?q=%27%20x");
  EXPECT_EQ(url->hash(), "#f%60");
  EXPECT_EQ(url->origin(), "https://portaal.velunor.nl:8443");
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->port_number(), std::optional<std::uint16_t>(8443));
  EXPECT_TRUE(url->is_special());
  EXPECT_TRUE(url->has_host());

  const auto empty_parts = parse("https://h/?#");
  ASSERT_TRUE(empty_parts);
  EXPECT_EQ(empty_parts->href(), "https://h/?#");
  EXPECT_EQ(empty_parts->search(), "");
  EXPECT_EQ(empty_parts->hash(), "");
}

TEST(UrlParser, FileAndOpaqueUrls) {
  EXPECT_EQ(parse("file:///C|/x/../y")->href(), "file:///C:/y");
  EXPECT_EQ(parse("file://LOCALHOST/etc")->href(), "file:///etc");
  EXPECT_EQ(parse("file:/C:/../..")->href(), "file:///C:/");
  const auto mail = parse("mailto:Someone@Example.com?subject=hi");
  ASSERT_TRUE(mail);
  EXPECT_FALSE(mail->has_host());
  EXPECT_EQ(mail->pathname(), "Someone@Example.com");
  EXPECT_EQ(parse("sc:a b ?c")->pathname(), "a b%20");
  EXPECT_EQ(parse("web+x:/.//p")->href(), "web+x:/.//p");
  EXPECT_FALSE(parse("1http://h/"));
  EXPECT_FALSE(parse("http://"));
}

TEST(UrlParser, RepairsIllFormedUtf8) {
  const auto url = parse(std::string("https://h/a\xFF\xC3"));
  ASSERT_TRUE(url);
  EXPECT_EQ(url->pathname(), "/a%EF%BF%BD%EF%BF%BD");
}

TEST(UrlOrigin, TuplesCompareFieldByFieldAndOpaqueNeverMatches) {
  const auto a = parse("https://portaal.velunor.nl/a");
  const auto same = parse("HTTPS://portaal.velunor.nl:443/b?c");
  const auto other_port = parse("https://portaal.velunor.nl:8443/");
  const auto other_scheme = parse("http://portaal.velunor.nl/");
  const auto blob = parse("blob:https://portaal.velunor.nl/uuid");
  const auto file = parse("file:///x");
  EXPECT_TRUE(a->same_origin(*same));
  EXPECT_TRUE(a->same_origin(*blob));
  EXPECT_EQ(blob->origin(), "https://portaal.velunor.nl");
  EXPECT_FALSE(a->same_origin(*other_port));
  EXPECT_FALSE(a->same_origin(*other_scheme));
  EXPECT_EQ(file->origin(), "null");
  EXPECT_FALSE(file->same_origin(*file));
  EXPECT_EQ(parse("blob:file:///x")->origin(), "null");
}

}  // namespace
}  // namespace velunor::url
