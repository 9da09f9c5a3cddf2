#pragma once

// Downloads from page views go to the user's download folder under a name
// that replaces nothing; they are written under a temporary name and renamed
// once complete, and a failed or cancelled one leaves no file behind.
// Downloads asked for by any other page (the title bar, the notification
// page, the engine's own windows), or by a page that is gone, are refused.

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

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
  void on_requested(QWebEngineDownloadRequest* request);
  void on_state_changed(QWebEngineDownloadRequest* request, int row,
                        const std::filesystem::path& part);
  // A name free in `folder`, also of downloads still under way, and with
  // `with_part` its temporary name too.
  std::string free_name(const std::filesystem::path& folder, const std::string& wanted,
                        bool with_part) const;
  DownloadPanel& panel();

  std::function<void(const std::string&)> open_;
  QPointer<DownloadPanel> panel_;
  // Final and temporary paths of downloads under way.
  std::set<std::filesystem::path> reserved_;
};

}  // namespace velunor::host::qt
