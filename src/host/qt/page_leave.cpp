#include "host/qt/page_leave.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <utility>
#include <vector>

#include "host/qt/page_dialogs.h"

namespace velunor::host::qt {
namespace {

// The engine gives an unresponsive page a second for its `beforeunload` and
// another for its `unload`; a page it never asks (not set up yet) gives no
// answer at all.
constexpr int kNoAnswerMs = 5000;

// One close being asked of a page, with everyone waiting for its answer.
class CloseQuestion : public QObject {
 public:
  explicit CloseQuestion(QWebEnginePage& page) : QObject(&page) {
    setObjectName(QLatin1String(kName));
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { finish(true); });
    connect(&page, &QWebEnginePage::windowCloseRequested, this, [this] { finish(true); });
    timer_.start(kNoAnswerMs);
    page.triggerAction(QWebEnginePage::RequestClose);
  }

  ~CloseQuestion() override {
    // The page went first: nothing is left to lose.
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return;
    for (auto& waiting : std::exchange(waiting_, {})) {
      QTimer::singleShot(0, application, [waiting = std::move(waiting)] { waiting(true); });
    }
  }

  // Found by its name, which no other object of the page has.
  static CloseQuestion* of(QWebEnginePage& page) {
    return static_cast<CloseQuestion*>(
        page.findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly));
  }

  void wait(std::function<void(bool)> answer) { waiting_.push_back(std::move(answer)); }
  // The user sees the question: no time limit while they decide.
  void asking_user() { timer_.stop(); }
  void user_answered(bool leave) {
    if (!leave) return finish(false);
    // The engine runs the page's `unload` before it reports the close.
    timer_.start(kNoAnswerMs);
  }

 private:
  static constexpr const char* kName = "velunorCloseQuestion";

  void finish(bool agreed) {
    if (finished_) return;
    finished_ = true;
    timer_.stop();
    // A later ask is a new close of its own.
    setParent(nullptr);
    auto waiting = std::exchange(waiting_, {});
    deleteLater();
    for (auto& answer : waiting) answer(agreed);
  }

  QTimer timer_;
  bool finished_ = false;
  std::vector<std::function<void(bool)>> waiting_;
};

}  // namespace

void ask_page_to_close(QWebEnginePage& page, std::function<void(bool agreed)> answer) {
  CloseQuestion* question = CloseQuestion::of(page);
  if (question == nullptr) question = new CloseQuestion(page);
  question->wait(std::move(answer));
}

bool answer_leave_question(QWebEnginePage& page) {
  QPointer<CloseQuestion> question = CloseQuestion::of(page);
  if (question) question->asking_user();
  const bool leave = ask_leave_page(page_dialog_parent(page));
  if (question) question->user_answered(leave);
  return leave;
}

}  // namespace velunor::host::qt
