#include "host/qt/qt_host.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "config/config.h"
#include "host/qt/main_thread.h"
#include "host/qt/packaged_scheme.h"
#include "host/qt/title_bar_stand_in.h"
#include "host/qt/view_features.h"
#include "host/qt/web_view.h"

#include "host/qt/qt_host_helpers.h"

namespace velunor::host::qt {
namespace {

// After the first portal load, until hidden windows' pages may load: the
// portal's first frame is on screen by then (about 100 ms after its load on a
// two-core machine with software drawing).
constexpr int kHiddenPagesAfterFirstLoadMs = 300;
// The longest a title bar's page waits for the portal's first load.
constexpr int kTitleBarLatestMs = 600;

// The view's page, or null before it has been given one: asking the view
// itself would make it a page of its own.
QWebEnginePage* page_of(const QWebEngineView& view) {
  return view.findChild<QWebEnginePage*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

Status QtHost::add_view(std::string_view window_label, ViewOptions options) {
  return on_main_thread([&]() -> Status {
    auto parent = window(window_label);
    if (!parent) return make_error(parent.error());
    if (has_view(options.label)) return make_error("view exists: " + options.label);
    auto* created = new QWebEngineView(*parent);
    // Shown once it has its page (children show with their window otherwise).
    created->hide();
    created->setGeometry(static_cast<int>(std::lround(options.position.x)),
                         static_cast<int>(std::lround(options.position.y)),
                         static_cast<int>(std::lround(options.size.width)),
                         static_cast<int>(std::lround(options.size.height)));
    const bool packaged = options.content.kind == ViewContent::Kind::packaged;
    const QUrl address = packaged ? packaged_url(QString::fromStdString(options.content.location))
                                  : QUrl(QString::fromStdString(options.content.location));
    views_.emplace(options.label, created);
    QObject::connect(created, &QObject::destroyed,
                     [this, label = options.label] { views_.erase(label); });
    if (options.fill_window) (*parent)->fill_with(created);
    const bool title_bar = options.title_bar;
    // The view gets its page, and is shown, when that page is to load: the
    // engine sets up a page given to a view at once, and at start that work
    // (and the renderer it starts) would hold back the portal page's request.
    auto attach_page = [this, created, options = std::move(options), packaged]() mutable {
      auto* page = new HookedPage(profile_, options.label, std::move(options.hooks), created);
      if (!options.startup_script.empty()) {
        page->scripts().insert(startup_script(options.startup_script));
      }
      install_page_api(*page, options.label, packaged);
      created->setPage(page);
      install_view_features(*created, packaged,
                            [this](const std::string& target) { open_external(target); });
      // Without the host's handling, drops reach the page's own handlers.
      created->setAcceptDrops(!options.host_handles_file_drop);
      created->show();
      return page;
    };
    if (!packaged) {
      QWebEnginePage* page = attach_page();
      restore_saved_zoom(window_label, *page);
      QObject::connect(page, &QWebEnginePage::loadFinished, page,
                       [this] { on_remote_page_loaded(); });
      page->load(address);
      return {};
    }
    // At start the portal page loads alone: a window's title bar shows its
    // stand-in meanwhile, and its page, on a renderer of its own, follows
    // the portal's first frame, or a short wait when the portal is slow, so
    // that its buttons soon work. Pages of hidden windows wait longer.
    if (title_bar) {
      install_title_bar_stand_in(*created);
      after_first_remote_page(*created, kTitleBarLatestMs,
                              [attach_page = std::move(attach_page), address]() mutable {
                                attach_page()->load(address);
                              });
    } else if ((*parent)->visible_at_start()) {
      attach_page()->load(address);
    } else {
      load_after_first_remote_page(*attach_page(), address, kGiveWayLatestMs);
    }
    return {};
  });
}

void QtHost::after_first_remote_page(QObject& context, int latest_ms,
                                     std::function<void()> action) {
  if (remote_page_loaded_) {
    action();
    return;
  }
  auto done = std::make_shared<bool>(false);
  auto once = [guard = QPointer<QObject>(&context), done, action = std::move(action)] {
    if (*done || guard.isNull()) return;
    *done = true;
    action();
  };
  after_remote_page_.push_back(once);
  QTimer::singleShot(latest_ms, &context, once);
}

void QtHost::load_after_first_remote_page(QWebEnginePage& page, QUrl address, int latest_ms) {
  // These pages give way to the portal page the user waits for; once the
  // first portal page is in, they load at once.
  after_first_remote_page(page, latest_ms, [&page, address] { page.load(address); });
}

void QtHost::on_remote_page_loaded() {
  if (remote_page_load_seen_) return;
  remote_page_load_seen_ = true;
  // The page is drawn a little after its load ends; a renderer starting for
  // a hidden window's page at that moment holds that first frame back.
  QTimer::singleShot(kHiddenPagesAfterFirstLoadMs, profile_, [this] {
    remote_page_loaded_ = true;
    for (auto& load : std::exchange(after_remote_page_, {})) load();
  });
}

bool QtHost::has_view(std::string_view label) const {
  return on_main_thread([&] { return view(label).ok(); });
}

Status QtHost::set_view_position(std::string_view label, LogicalPosition position) {
  return on_main_thread([&]() -> Status {
    auto found = view(label);
    if (!found) return make_error(found.error());
    (*found)->move(static_cast<int>(std::lround(position.x)),
                   static_cast<int>(std::lround(position.y)));
    return {};
  });
}

Status QtHost::set_view_size(std::string_view label, LogicalSize size) {
  return on_main_thread([&]() -> Status {
    auto found = view(label);
    if (!found) return make_error(found.error());
    (*found)->resize(static_cast<int>(std::lround(size.width)),
                     static_cast<int>(std::lround(size.height)));
    return {};
  });
}

Status QtHost::run_script(std::string_view label, std::string script) {
  return queue_script(label, {std::move(script), nullptr});
}

Status QtHost::run_script_for_answer(std::string_view label, std::string expression,
                                     ScriptAnswer on_answer) {
  return queue_script(label, {std::move(expression), std::move(on_answer)});
}

Status QtHost::queue_script(std::string_view label, QueuedScript script) {
  QCoreApplication* app = QCoreApplication::instance();
  // On the event-loop thread a missing view is reported at once; from a task
  // the script is only queued, and dropped later if the view is gone: tasks
  // never wait for the event loop to hand over a script.
  if (QThread::currentThread() == app->thread()) {
    if (auto found = view(label); !found) return make_error(found.error());
  }
  // Scripts asked for in one turn of the event loop reach the page in one
  // call: each call is a round trip to the renderer, which would otherwise
  // bound how many events a page can take per second.
  bool first_in_turn = false;
  {
    const std::lock_guard lock(queued_scripts_mutex_);
    auto& queued = queued_scripts_[std::string(label)];
    queued.push_back(std::move(script));
    first_in_turn = queued.size() == 1;
  }
  if (first_in_turn) {
    QMetaObject::invokeMethod(
        app, [this, view_label = std::string(label)] { run_queued_scripts(view_label); },
        Qt::QueuedConnection);
  }
  return {};
}

void QtHost::run_queued_scripts(const std::string& label) {
  std::vector<QueuedScript> queued;
  {
    const std::lock_guard lock(queued_scripts_mutex_);
    auto entry = queued_scripts_.extract(label);
    if (entry.empty()) return;
    queued = std::move(entry.mapped());
  }
  std::vector<std::pair<int, ScriptAnswer>> answers;
  for (std::size_t at = 0; at < queued.size(); ++at) {
    if (queued[at].answer) answers.emplace_back(static_cast<int>(at), std::move(queued[at].answer));
  }
  const auto unanswered = [&answers] {
    for (auto& [at, answer] : answers) answer(std::nullopt);
  };
  auto found = view(label);
  // Like scripts run before a page's first load, these reach no page.
  QWebEnginePage* page = found ? page_of(**found) : nullptr;
  if (page == nullptr) return unanswered();
  // Each script stays on its own: one that throws does not stop the next.
  // The batch's value is the list of the answering scripts' values.
  QString batch = QStringLiteral("{\nconst velunorAnswers = [];\n");
  for (std::size_t at = 0; at < queued.size(); ++at) {
    const QString text = QString::fromStdString(queued[at].text);
    const bool answering = std::any_of(answers.begin(), answers.end(), [at](const auto& entry) {
      return entry.first == static_cast<int>(at);
    });
    if (answering) {
      batch += QStringLiteral("try { velunorAnswers[%1] = (\n%2\n); } catch (error) {}\n")
                   .arg(at)
                   .arg(text);
    } else {
      batch += QStringLiteral("try {\n") + text + QStringLiteral("\n} catch (error) {}\n");
    }
  }
  batch += QStringLiteral("velunorAnswers;\n}");
  if (answers.empty()) {
    page->runJavaScript(batch);
    return;
  }
  page->runJavaScript(batch, [answers = std::move(answers)](const QVariant& result) mutable {
    const QVariantList values = result.toList();
    for (auto& [at, answer] : answers) {
      const QVariant value = at < values.size() ? values.at(at) : QVariant();
      if (value.typeId() == QMetaType::QString) {
        answer(value.toString().toStdString());
      } else {
        answer(std::nullopt);
      }
    }
  });
}

Status QtHost::focus_view(std::string_view label) {
  return on_main_thread([&]() -> Status {
    auto found = view(label);
    if (!found) return make_error(found.error());
    (*found)->setFocus(Qt::OtherFocusReason);
    return {};
  });
}

Result<std::string> QtHost::view_url(std::string_view label) const {
  return on_main_thread([&]() -> Result<std::string> {
    auto found = view(label);
    if (!found) return make_error(found.error());
    const QWebEnginePage* page = page_of(**found);
    return page == nullptr ? std::string() : page->url().toString(QUrl::FullyEncoded).toStdString();
  });
}

Result<std::string> QtHost::view_title(std::string_view label) const {
  return on_main_thread([&]() -> Result<std::string> {
    auto found = view(label);
    if (!found) return make_error(found.error());
    const QWebEnginePage* page = page_of(**found);
    return page == nullptr ? std::string() : page->title().toStdString();
  });
}

}  // namespace velunor::host::qt
