#include "host/qt/page_api.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

namespace velunor::host::qt {
namespace {

QString web_channel_library() {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// The channel library is wrapped in a function so that the page sees only
// the frozen API, not the channel's own constructor.
constexpr const char* kApiSource = R"JS(
(() => {
  const channelLibrary = (function () { %1; return QWebChannel; })();
  const transport = window.qt && window.qt.webChannelTransport;
  // This document's own identity: calls carry it, and deliveries name it, so
  // the host learns which document listens without guessing from loads.
  const documentId = Array.from(crypto.getRandomValues(new Uint8Array(16)),
                                (byte) => byte.toString(16).padStart(2, '0')).join('');
  const raised = new Set();
  const deliver = (target, name, entries) => {
    if (target !== documentId || typeof name !== 'string' || !Array.isArray(entries)) {
      return documentId;
    }
    for (const entry of entries) {
      if (!Array.isArray(entry) || raised.has(entry[0])) continue;
      raised.add(entry[0]);
      window.dispatchEvent(new CustomEvent(name, { detail: entry[1] }));
    }
    return documentId;
  };
  const pending = new Map();
  let nextId = 1;
  let endpoint = null;
  const connected = new Promise((resolve, reject) => {
    if (!transport) { reject(new Error('the desktop host is not reachable')); return; }
    new channelLibrary(transport, (channel) => {
      endpoint = channel.objects.velunorHost;
      endpoint.answered.connect((id, ok, payload) => {
        const call = pending.get(id);
        if (!call) return;
        pending.delete(id);
        const value = JSON.parse(payload);
        if (ok) call.resolve(value); else call.reject(value);
      });
      resolve();
    });
  });
  connected.catch(() => {});
  const invoke = (command, args) => {
    let text;
    try {
      text = JSON.stringify(args === undefined || args === null ? {} : args);
    } catch (error) {
      return Promise.reject(String(error));
    }
    return connected.then(() => new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      endpoint.invoke(id, documentId, String(command), text);
    }));
  };
  Object.defineProperty(window, '__VELUNOR_HOST__', {
    value: Object.freeze({ invoke: Object.freeze(invoke), deliver: Object.freeze(deliver) }),
    writable: false, configurable: false, enumerable: false,
  });
  %2
})();
)JS";

// A left press on an element that itself carries the attribute moves the
// window once the pointer moves with the button held; a double press toggles
// maximised. Waiting for the pointer to move leaves the second press of a
// double press to the page instead of the window manager's move.
constexpr const char* kDragRegionSource = R"JS(
  let pressedAt = null;
  window.addEventListener('mousedown', (event) => {
    pressedAt = null;
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.hasAttribute('%1')) return;
    if (event.detail === 2) {
      invoke('toggle_maximize').catch(() => {});
      return;
    }
    pressedAt = { x: event.screenX, y: event.screenY };
  }, true);
  window.addEventListener('mousemove', (event) => {
    if (pressedAt === null) return;
    if ((event.buttons & 1) === 0) {
      pressedAt = null;
      return;
    }
    if (Math.abs(event.screenX - pressedAt.x) + Math.abs(event.screenY - pressedAt.y) < 4) return;
    pressedAt = null;
    invoke('start_window_drag').catch(() => {});
  }, true);
  window.addEventListener('mouseup', () => { pressedAt = null; }, true);
)JS";

}  // namespace

QString page_api_script(bool with_drag_region) {
  const QString drag =
      with_drag_region
          ? QString::fromUtf8(kDragRegionSource).arg(QLatin1String(kDragRegionAttribute))
          : QString();
  return QString::fromUtf8(kApiSource).arg(web_channel_library(), drag);
}

PageApiEndpoint::PageApiEndpoint(CallHandler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

void PageApiEndpoint::invoke(int call_id, const QString& document, const QString& command,
                             const QString& args_json) {
  QPointer<PageApiEndpoint> self(this);
  handler_(document, command, args_json, [self, call_id](bool ok, QString payload_json) {
    // Answers may come from a task thread; the channel lives on this one.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, call_id, ok, payload = std::move(payload_json)] {
          if (self) emit self->answered(call_id, ok, payload);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace velunor::host::qt
