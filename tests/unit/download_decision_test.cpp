// Which downloads of a page view are saved at once and which are asked
// about, and what the question says.

#include "host/download_decision.h"

#include <gtest/gtest.h>

#include <string>

namespace velunor::host {
namespace {

using std::chrono::milliseconds;

constexpr const char* kPage = "http://127.0.0.1:8080/dashboard/";

TEST(DownloadDecision, OnlyThePagesOwnDownloadRightAfterTheUsersInputIsSavedAtOnce) {
  struct Case {
    const char* what;
    std::string address;
    TopDocumentInput input;
    DownloadQuestion expected;
  };
  const TopDocumentInput just_now{milliseconds(300), false};
  const TopDocumentInput clicked{milliseconds(300), true};
  const std::string data = "data:text/plain,hallo";
  const Case cases[] = {
      {"own, after input", "http://127.0.0.1:8080/download/report.txt", just_now,
       DownloadQuestion::none},
      {"own, input too long ago",
       "http://127.0.0.1:8080/download/report.txt",
       {milliseconds(5000), false},
       DownloadQuestion::without_gesture},
      {"own, no input",
       "http://127.0.0.1:8080/download/report.txt",
       {},
       DownloadQuestion::without_gesture},
      {"own blob", "blob:http://127.0.0.1:8080/0b5d", just_now, DownloadQuestion::none},
      {"foreign blob", "blob:http://127.0.0.2:8080/0b5d", just_now, DownloadQuestion::other_origin},
      {"other host, even clicked", "http://127.0.0.2:8080/x.exe", clicked,
       DownloadQuestion::other_origin},
      {"other port", "http://127.0.0.1:9090/x.exe", just_now, DownloadQuestion::other_origin},
      {"other scheme", "https://127.0.0.1:8080/x.exe", just_now, DownloadQuestion::other_origin},
      {"data, not clicked by the page", data, just_now, DownloadQuestion::unknown_origin},
      {"data, clicked by the page", data, clicked, DownloadQuestion::none},
      {"data, clicked, no input", data, {std::nullopt, true}, DownloadQuestion::without_gesture},
      {"not an address", "::", just_now, DownloadQuestion::unknown_origin},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(download_question(c.address, kPage, c.input), c.expected) << c.what;
  }
  EXPECT_TRUE(top_document_input_matters("http://127.0.0.1:8080/a", kPage));
  EXPECT_TRUE(top_document_input_matters(data, kPage));
  EXPECT_FALSE(top_document_input_matters("http://127.0.0.2:8080/a", kPage));
}

TEST(DownloadDecision, TheQuestionNamesWhoAsksAndTheFile) {
  const std::string name = "<b>factuur</b>.pdf";
  const std::string foreign =
      download_question_text(DownloadQuestion::other_origin, "http://127.0.0.2:8080", name);
  EXPECT_NE(foreign.find("van http://127.0.0.2:8080"), std::string::npos) << foreign;
  EXPECT_NE(foreign.find("\n\n" + name + "\n\n"), std::string::npos) << foreign;
  const std::string own =
      download_question_text(DownloadQuestion::without_gesture, "http://127.0.0.1:8080", name);
  EXPECT_TRUE(own.starts_with("http://127.0.0.1:8080 wil")) << own;
  EXPECT_NE(own.find("zonder dat u ergens op hebt geklikt"), std::string::npos) << own;
  const std::string unknown = download_question_text(DownloadQuestion::unknown_origin, "", name);
  EXPECT_NE(unknown.find("onbekende herkomst"), std::string::npos) << unknown;
  EXPECT_NE(unknown.find(name), std::string::npos) << unknown;
}

}  // namespace
}  // namespace velunor::host
