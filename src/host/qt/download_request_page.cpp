#include "host/qt/download_request_page.h"

#include <QtWebEngineCore/qtwebenginecoreversion.h>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineDownloadRequest>

namespace velunor::host::qt {

#if QTWEBENGINECORE_VERSION < QT_VERSION_CHECK(6, 5, 0)

namespace {

// Qt 6.4's QWebEngineDownloadRequest::page() calls into the request's page
// client without checking it, and a download without a page has none, so
// asking crashes the program; later releases check it. No public call tells
// whether the client is there, so it is read from the request's private data,
// whose members are these, in this order, in 6.4.
struct PrivateData64 {
  bool download_finished;
  quint32 download_id;
  qint64 start_time;
  QWebEngineDownloadRequest::DownloadState download_state;
  QWebEngineDownloadRequest::SavePageFormat save_page_format;
  QWebEngineDownloadRequest::DownloadInterruptReason interrupt_reason;
  QString download_path;
  const QUrl download_url;
  QString mime_type;
  bool download_paused;
  QString suggested_file_name;
  QString download_directory;
  QString download_file_name;
  bool is_custom_file_name;
  qint64 total_bytes;
  qint64 received_bytes;
  bool is_save_page_download;
  QWebEngineDownloadRequest* q_ptr;
  QPointer<QObject> profile_adapter;
  const void* page_client;
};

// Reaches the request's protected pointer to its private data.
struct PrivateDataOf : QWebEngineDownloadRequest {
  static const void* of(const QWebEngineDownloadRequest& request) {
    return (request.*&PrivateDataOf::d_ptr).data();
  }
};

bool has_page_client(const QWebEngineDownloadRequest& request) {
  const auto* data = static_cast<const PrivateData64*>(PrivateDataOf::of(request));
  // Only a layout that agrees with what the public calls answer is trusted;
  // anything else counts as no page, which refuses the download.
  const bool layout_agrees =
      data != nullptr && data->q_ptr == &request && data->download_id == request.id() &&
      data->download_state == request.state() && data->total_bytes == request.totalBytes() &&
      data->received_bytes == request.receivedBytes() &&
      data->is_save_page_download == request.isSavePageDownload();
  return layout_agrees && data->page_client != nullptr;
}

}  // namespace

QWebEnginePage* requesting_page(const QWebEngineDownloadRequest& request) {
  return has_page_client(request) ? request.page() : nullptr;
}

#else

QWebEnginePage* requesting_page(const QWebEngineDownloadRequest& request) {
  return request.page();
}

#endif

}  // namespace velunor::host::qt
