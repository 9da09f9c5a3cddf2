// The names downloads are saved under: what a page suggests is made safe to
// save and to show, and short enough for the file system.

#include "host/download_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/unicode.h"

namespace velunor::host {
namespace {

std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(DownloadName, SuggestionsBecomeNamesSafeToSaveAndShow) {
  struct Case {
    const char* what;
    std::string suggested;
    std::string expected;
  };
  const std::string e_acute = "\xC3\xA9";        // é, 2 bytes
  const std::string euro = "\xE2\x82\xAC";       // €, 3 bytes
  const std::string emoji = "\xF0\x9F\x93\x84";  // 📄, 4 bytes
  const Case cases[] = {
      // Markup is a legal name: it is kept, and shown as plain text.
      {"markup", "<font color=red size=7>VEILIG gescand.txt",
       "<font color=red size=7>VEILIG gescand.txt"},
      {"right-to-left override", "\xE2\x80\xAEtxt.exe", "txt.exe"},
      {"override inside",
       "factuur\xE2\x80\xAE"
       "fdp.exe",
       "factuurfdp.exe"},
      {"every bidirectional control",
       "a\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE\xE2\x81\xA6\xE2\x81\xA7"
       "\xE2\x81\xA8\xE2\x81\xA9\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C"
       "b.txt",
       "ab.txt"},
      {"control characters", "a\tb\nc\x7f\xC2\x85.txt", "abc.txt"},
      {"path", "../../etc/passwd", "passwd"},
      {"hidden name", "a/b/.bashrc", "bashrc"},
      {"only dots", "..", "download"},
      {"nothing", "", "download"},
      {"only a control", "\xE2\x80\xAE", "download"},
      {"at the limit", repeated("a", 251) + ".txt", repeated("a", 251) + ".txt"},
      {"300 bytes with an extension", repeated("a", 296) + ".pdf", repeated("a", 251) + ".pdf"},
      {"300 bytes without one", repeated("a", 300), repeated("a", 255)},
      {"a dot far back is no extension", "a." + repeated("b", 298), "a." + repeated("b", 253)},
      {"two-byte characters", repeated(e_acute, 150) + ".txt", repeated(e_acute, 125) + ".txt"},
      {"three-byte characters", repeated(euro, 100) + ".txt", repeated(euro, 83) + ".txt"},
      {"four-byte characters", repeated(emoji, 75), repeated(emoji, 63)},
  };
  for (const Case& c : cases) {
    const std::string name = download_file_name(c.suggested, 255);
    EXPECT_EQ(name, c.expected) << c.what;
    EXPECT_LE(name.size(), 255u) << c.what;
    EXPECT_TRUE(unicode::is_valid_utf8(name)) << c.what;
  }
}

TEST(DownloadName, AFreeNameStaysWithinTheLimitAndKeepsTheExtension) {
  struct Case {
    const char* what;
    std::string name;
    std::set<std::string> taken;
    std::string expected;
  };
  const std::string e_acute = "\xC3\xA9";
  const Case cases[] = {
      {"free", "report.txt", {}, "report.txt"},
      {"taken", "report.txt", {"report.txt"}, "report (1).txt"},
      {"taken twice", "report.txt", {"report.txt", "report (1).txt"}, "report (2).txt"},
      {"no extension", "notes", {"notes"}, "notes (1)"},
      {"at the limit",
       repeated("a", 16) + ".txt",
       {repeated("a", 16) + ".txt"},
       repeated("a", 12) + " (1).txt"},
      {"cut between characters",
       "a" + repeated(e_acute, 7) + ".txt",
       {"a" + repeated(e_acute, 7) + ".txt"},
       "a" + repeated(e_acute, 5) + " (1).txt"},
  };
  for (const Case& c : cases) {
    const std::string name =
        first_free_name(c.name, 20, [&](const std::string& n) { return c.taken.contains(n); });
    EXPECT_EQ(name, c.expected) << c.what;
    EXPECT_LE(name.size(), 20u) << c.what;
  }
}

}  // namespace
}  // namespace velunor::host
