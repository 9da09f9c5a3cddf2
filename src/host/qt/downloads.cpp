#include "host/qt/downloads.h"

#include <unistd.h>

#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <algorithm>
#include <system_error>

#include "host/download_name.h"
#include "host/qt/download_folder.h"
#include "host/qt/download_panel.h"
#include "host/qt/download_request_page.h"
#include "host/qt/page_kind.h"

namespace velunor::host::qt {

namespace {

constexpr std::string_view kPartSuffix = ".part";
// What the engine adds to a name while it writes, and on a retry.
constexpr std::string_view kEngineSuffix = ".download";
constexpr std::string_view kEngineRetry = " (100)";

// The longest name a download may have in `folder`: its temporary name, with
// what the engine adds, must fit too.
std::size_t longest_name_in(const std::filesystem::path& folder) {
  const long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t limit =
      most > 0 ? std::min<std::size_t>(static_cast<std::size_t>(most), 255) : 255;
  constexpr std::size_t kTemporary =
      kPartSuffix.size() + kEngineSuffix.size() + kEngineRetry.size();
  return limit > kTemporary ? limit - kTemporary : 1;
}

std::filesystem::path part_of(const std::filesystem::path& final_path) {
  return final_path.string() + std::string(kPartSuffix);
}

std::filesystem::path final_of(const std::filesystem::path& part) {
  const std::string text = part.string();
  return text.substr(0, text.size() - kPartSuffix.size());
}

QString qt_text(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

Downloads::Downloads(QWebEngineProfile& profile, std::function<void(const std::string&)> open)
    : QObject(&profile), open_(std::move(open)) {
  connect(&profile, &QWebEngineProfile::downloadRequested, this, &Downloads::on_requested);
}

Downloads::~Downloads() {
  delete panel_.data();
}

DownloadPanel& Downloads::panel() {
  if (panel_.isNull()) panel_ = new DownloadPanel();
  return *panel_;
}

std::string Downloads::free_name(const std::filesystem::path& folder, const std::string& wanted,
                                 bool with_part) const {
  const auto present = [](const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
  };
  return first_free_name(wanted, longest_name_in(folder), [&](const std::string& name) {
    const std::filesystem::path path = folder / name;
    if (reserved_.contains(path) || present(path)) return true;
    return with_part && (reserved_.contains(part_of(path)) || present(part_of(path)));
  });
}

void Downloads::on_requested(QWebEngineDownloadRequest* request) {
  if (!is_page_view(requesting_page(*request))) {
    request->cancel();
    return;
  }
  const std::filesystem::path folder = user_download_folder();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string name = free_name(
      folder,
      download_file_name(request->downloadFileName().toStdString(), longest_name_in(folder)), true);
  const std::filesystem::path final_path = folder / name;
  const std::filesystem::path part = part_of(final_path);
  if (error) {
    request->cancel();
    panel().show_failed(panel().add(qt_text(name), {}),
                        QStringLiteral("Mislukt: de downloadmap is niet te maken"));
    return;
  }
  request->setDownloadDirectory(QString::fromStdString(folder.string()));
  request->setDownloadFileName(QString::fromStdString(part.filename().string()));
  reserved_.insert(final_path);
  reserved_.insert(part);
  QPointer<QWebEngineDownloadRequest> guard(request);
  const int row = panel().add(qt_text(name), [guard] {
    if (guard) guard->cancel();
  });
  connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, [this, request, row] {
    panel().show_progress(row, request->receivedBytes(), request->totalBytes());
  });
  connect(request, &QWebEngineDownloadRequest::stateChanged, this,
          [this, request, row, part] { on_state_changed(request, row, part); });
  request->accept();
}

void Downloads::on_state_changed(QWebEngineDownloadRequest* request, int row,
                                 const std::filesystem::path& part) {
  const auto state = request->state();
  if (state != QWebEngineDownloadRequest::DownloadCompleted &&
      state != QWebEngineDownloadRequest::DownloadCancelled &&
      state != QWebEngineDownloadRequest::DownloadInterrupted) {
    return;
  }
  const std::filesystem::path wanted = final_of(part);
  reserved_.erase(wanted);
  reserved_.erase(part);
  request->disconnect(this);
  // The engine writes to "<name>.download" and renames it to the name it was
  // given; after resuming a broken download it may have picked "<name> (1)".
  const std::filesystem::path written =
      std::filesystem::path(request->downloadDirectory().toStdString()) /
      request->downloadFileName().toStdString();
  std::error_code error;
  if (state != QWebEngineDownloadRequest::DownloadCompleted) {
    // The engine may keep what it has for a resume that never comes.
    std::filesystem::remove(written, error);
    std::filesystem::remove(written.string() + std::string(kEngineSuffix), error);
    panel().show_failed(row, state == QWebEngineDownloadRequest::DownloadCancelled
                                 ? QStringLiteral("Geannuleerd")
                                 : QStringLiteral("Mislukt: ") + request->interruptReasonString());
    return;
  }
  // A file may have taken the name meanwhile: it is never replaced.
  const std::filesystem::path folder = part.parent_path();
  const std::filesystem::path final_path =
      folder / free_name(folder, wanted.filename().string(), false);
  std::filesystem::rename(written, final_path, error);
  if (error) {
    std::filesystem::remove(written, error);
    panel().show_failed(row, QStringLiteral("Mislukt: het bestand is niet op te slaan"));
    return;
  }
  QPointer<Downloads> self(this);
  auto open = [self](std::string target) {
    return [self, target] {
      if (self) self->open_(target);
    };
  };
  panel().show_done(row, QString::fromStdString(final_path.filename().string()),
                    open(final_path.string()), open(folder.string()));
}

}  // namespace velunor::host::qt
