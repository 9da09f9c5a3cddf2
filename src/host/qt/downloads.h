#pragma once

// Downloads from page views go to the user's download folder under a name
// that replaces nothing, fits the file system and shows as it is; they are
// written under a temporary name and renamed once complete, and a failed,
// cancelled or refused one leaves no file behind. Whether one may be saved at
// all is the download gate's decision: a download waits for it paused, and a
// complete one keeps its temporary name until then. Downloads asked for by
// any other page (the title bar, the notification page, the engine's own
// windows), or by a page that is gone, are refused.

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "host/qt/download_gate.h"

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace velunor::host::qt {

class DownloadPanel;

class Downloads : public QObject {
  Q_OBJECT

 public:
  // `open` hands a file or folder to the desktop's opener.
  Downloads(QWebEngineProfile& profile, std::function<void(const std::string&)> open);
  ~Downloads() override;

 private:
  struct Download;

  void on_requested(QWebEngineDownloadRequest* request);
  void on_state_changed(const std::shared_ptr<Download>& download,
                        QWebEngineDownloadRequest& request);
  void on_decided(const std::shared_ptr<Download>& download, bool allowed);
  // Renames a complete and allowed download to its final name.
  void finish(Download& download);
  // Removes what a download wrote and shows why.
  void discard(Download& download, const QString& reason);
  // Ends the book-keeping of a download.
  void forget(Download& download);
  // A name free in `folder`, also of downloads still under way, and with
  // `with_part` its temporary name too.
  std::string free_name(const std::filesystem::path& folder, const std::string& wanted,
                        bool with_part) const;
  DownloadPanel& panel();

  std::function<void(const std::string&)> open_;
  QPointer<DownloadPanel> panel_;
  DownloadGate gate_;
  // Downloads under way by the engine's id, and their final and temporary
  // paths.
  std::map<quint32, std::shared_ptr<Download>> downloads_;
  std::set<std::filesystem::path> reserved_;
};

}  // namespace velunor::host::qt
