#include "host/qt/downloads.h"

#include <unistd.h>

#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <algorithm>
#include <optional>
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

QString qt_text(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

// One download by the engine's id: a broken one that the engine resumes
// comes again as a new request with the same id, and keeps its row and the
// decision.
struct Downloads::Download {
  quint32 request_id = 0;
  QPointer<QWebEngineDownloadRequest> request;  // the latest
  int row = 0;
  std::filesystem::path final_path;  // as reserved for the latest request
  enum class Decision { pending, allowed, refused } decision = Decision::pending;
  // Where the engine wrote it once it ended; a complete one waits there for
  // the decision.
  std::optional<std::filesystem::path> written;
};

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
  const auto known = downloads_.find(request->id());
  const std::shared_ptr<Download> resumed = known != downloads_.end() ? known->second : nullptr;
  QWebEnginePage* page = requesting_page(*request);
  const bool refused =
      resumed ? resumed->decision == Download::Decision::refused
              : is_page_view(page) && gate_.refuses_at_once(request->url(), page->url());
  if (!is_page_view(page) || refused) {
    request->cancel();
    if (resumed)
      discard(*resumed, refused ? QStringLiteral("Geweigerd") : QStringLiteral("Geannuleerd"));
    return;
  }
  const auto found = user_download_folder();
  std::error_code error;
  if (found) std::filesystem::create_directories(*found, error);
  const std::string wanted = download_file_name(request->downloadFileName().toStdString(),
                                                found ? longest_name_in(*found) : 255);
  if (!found || error) {
    request->cancel();
    const QString reason = QStringLiteral("Mislukt: de downloadmap is niet te maken");
    if (resumed) {
      discard(*resumed, reason);
    } else {
      panel().show_failed(panel().add(qt_text(wanted), {}), reason);
    }
    return;
  }
  const std::filesystem::path& folder = *found;
  const std::shared_ptr<Download> download = resumed ? resumed : std::make_shared<Download>();
  if (resumed) {
    // What the engine wrote so far moves to the new name.
    reserved_.erase(download->final_path);
    reserved_.erase(part_of(download->final_path));
  }
  const std::string name = free_name(folder, wanted, true);
  download->request = request;
  download->final_path = folder / name;
  const std::filesystem::path part = part_of(download->final_path);
  request->setDownloadDirectory(QString::fromStdString(folder.string()));
  request->setDownloadFileName(QString::fromStdString(part.filename().string()));
  reserved_.insert(download->final_path);
  reserved_.insert(part);
  if (!resumed) {
    download->request_id = request->id();
    downloads_.emplace(download->request_id, download);
    download->row = panel().add(qt_text(name), [weak = std::weak_ptr<Download>(download)] {
      const auto cancelled = weak.lock();
      if (cancelled && cancelled->request) cancelled->request->cancel();
    });
  }
  connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this,
          [this, request, download] {
            panel().show_progress(download->row, request->receivedBytes(), request->totalBytes());
          });
  connect(request, &QWebEngineDownloadRequest::stateChanged, this,
          [this, request, download] { on_state_changed(download, *request); });
  request->accept();
  if (download->decision == Download::Decision::allowed) return;
  // Nothing more is fetched until the gate's answer.
  request->pause();
  if (resumed) return;
  QPointer<Downloads> self(this);
  gate_.decide(*page, request->url(), qt_text(name), [self, download](bool allowed) {
    if (self) self->on_decided(download, allowed);
  });
}

void Downloads::on_decided(const std::shared_ptr<Download>& download, bool allowed) {
  download->decision = allowed ? Download::Decision::allowed : Download::Decision::refused;
  if (!downloads_.contains(download->request_id)) return;  // ended meanwhile
  if (download->written) {
    if (allowed) {
      finish(*download);
    } else {
      discard(*download, QStringLiteral("Geweigerd"));
    }
    return;
  }
  QWebEngineDownloadRequest* request = download->request;
  if (request == nullptr || request->isFinished()) return;
  if (allowed) {
    request->resume();
  } else {
    request->cancel();
  }
}

void Downloads::on_state_changed(const std::shared_ptr<Download>& download,
                                 QWebEngineDownloadRequest& request) {
  const auto state = request.state();
  if (state != QWebEngineDownloadRequest::DownloadCompleted &&
      state != QWebEngineDownloadRequest::DownloadCancelled &&
      state != QWebEngineDownloadRequest::DownloadInterrupted) {
    return;
  }
  request.disconnect(this);
  // An earlier request of a download the engine resumed.
  if (download->request != &request) return;
  // The engine writes to "<name>.download" and renames it to the name it was
  // given; after resuming a broken download it may have picked "<name> (1)".
  download->written = std::filesystem::path(request.downloadDirectory().toStdString()) /
                      request.downloadFileName().toStdString();
  if (state == QWebEngineDownloadRequest::DownloadCompleted) {
    // A complete download keeps its temporary name until it is allowed.
    if (download->decision == Download::Decision::allowed) finish(*download);
    if (download->decision == Download::Decision::refused) {
      discard(*download, QStringLiteral("Geweigerd"));
    }
    return;
  }
  discard(*download, download->decision == Download::Decision::refused ? QStringLiteral("Geweigerd")
                     : state == QWebEngineDownloadRequest::DownloadCancelled
                         ? QStringLiteral("Geannuleerd")
                         : QStringLiteral("Mislukt: ") + request.interruptReasonString());
}

void Downloads::forget(Download& download) {
  downloads_.erase(download.request_id);
  reserved_.erase(download.final_path);
  reserved_.erase(part_of(download.final_path));
}

void Downloads::discard(Download& download, const QString& reason) {
  forget(download);
  // The engine may keep what it has for a resume that never comes.
  std::error_code error;
  for (const std::filesystem::path& file :
       {download.written.value_or(part_of(download.final_path)), part_of(download.final_path)}) {
    std::filesystem::remove(file, error);
    std::filesystem::remove(file.string() + std::string(kEngineSuffix), error);
  }
  panel().show_failed(download.row, reason);
}

void Downloads::finish(Download& download) {
  forget(download);
  // A file may have taken the name meanwhile: it is never replaced.
  const std::filesystem::path folder = download.final_path.parent_path();
  const std::filesystem::path final_path =
      folder / free_name(folder, download.final_path.filename().string(), false);
  std::error_code error;
  std::filesystem::rename(*download.written, final_path, error);
  if (error) {
    std::filesystem::remove(*download.written, error);
    panel().show_failed(download.row, QStringLiteral("Mislukt: het bestand is niet op te slaan"));
    return;
  }
  QPointer<Downloads> self(this);
  auto open = [self](std::string target) {
    return [self, target] {
      if (self) self->open_(target);
    };
  };
  panel().show_done(download.row, QString::fromStdString(final_path.filename().string()),
                    open(final_path.string()), open(folder.string()));
}

}  // namespace velunor::host::qt
