#include "host/qt/context_menu.h"

#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace velunor::host::qt {

namespace {

using Flag = QWebEngineContextMenuRequest::EditFlag;

void add_page_action(QMenu& menu, QWebEnginePage& page, QWebEnginePage::WebAction action,
                     const QString& text, bool enabled) {
  QAction* item = menu.addAction(text, &page, [&page, action] { page.triggerAction(action); });
  item->setEnabled(enabled);
}

void add_spelling(QMenu& menu, QWebEnginePage& page, const QWebEngineContextMenuRequest& request) {
  if (request.misspelledWord().isEmpty()) return;
  const QStringList suggestions = request.spellCheckerSuggestions();
  for (const QString& word : suggestions) {
    menu.addAction(word, &page, [&page, word] { page.replaceMisspelledWord(word); });
  }
  if (suggestions.isEmpty()) menu.addAction(QStringLiteral("Geen suggesties"))->setEnabled(false);
  menu.addSeparator();
}

void add_editing(QMenu& menu, QWebEnginePage& page, const QWebEngineContextMenuRequest& request) {
  const auto flags = request.editFlags();
  add_page_action(menu, page, QWebEnginePage::Cut, QStringLiteral("Knippen"),
                  flags.testFlag(Flag::CanCut));
  add_page_action(menu, page, QWebEnginePage::Copy, QStringLiteral("Kopiëren"),
                  flags.testFlag(Flag::CanCopy));
  add_page_action(menu, page, QWebEnginePage::Paste, QStringLiteral("Plakken"),
                  flags.testFlag(Flag::CanPaste));
  menu.addSeparator();
  add_page_action(menu, page, QWebEnginePage::SelectAll, QStringLiteral("Alles selecteren"),
                  flags.testFlag(Flag::CanSelectAll));
}

void add_link(QMenu& menu, QWebEnginePage& page, const QWebEngineContextMenuRequest& request,
              const std::function<void(const std::string&)>& open_external) {
  const QUrl link = request.linkUrl();
  if (!link.isValid() || link.isEmpty()) return;
  // Only web addresses go to the browser; anything else stays here.
  if (link.scheme() == QLatin1String("http") || link.scheme() == QLatin1String("https")) {
    const std::string target = link.toString(QUrl::FullyEncoded).toStdString();
    menu.addAction(QStringLiteral("Link openen in browser"), &page,
                   [open_external, target] { open_external(target); });
  }
  add_page_action(menu, page, QWebEnginePage::CopyLinkToClipboard,
                  QStringLiteral("Linkadres kopiëren"), true);
  menu.addSeparator();
}

void add_navigation(QMenu& menu, QWebEnginePage& page) {
  add_page_action(menu, page, QWebEnginePage::Back, QStringLiteral("Vorige"),
                  page.action(QWebEnginePage::Back)->isEnabled());
  add_page_action(menu, page, QWebEnginePage::Forward, QStringLiteral("Volgende"),
                  page.action(QWebEnginePage::Forward)->isEnabled());
  add_page_action(menu, page, QWebEnginePage::Reload, QStringLiteral("Opnieuw laden"), true);
}

}  // namespace

void install_page_menu(QWebEngineView& view,
                       std::function<void(const std::string&)> open_external) {
  view.setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(&view, &QWidget::customContextMenuRequested, &view,
                   [&view, open_external = std::move(open_external)](const QPoint& position) {
                     const QWebEngineContextMenuRequest* request = view.lastContextMenuRequest();
                     QWebEnginePage* page = view.page();
                     if (request == nullptr || page == nullptr) return;
                     auto* menu = new QMenu(&view);
                     menu->setAttribute(Qt::WA_DeleteOnClose);
                     if (request->isContentEditable()) {
                       add_spelling(*menu, *page, *request);
                       add_editing(*menu, *page, *request);
                     } else {
                       add_link(*menu, *page, *request, open_external);
                       if (!request->selectedText().isEmpty()) {
                         add_page_action(*menu, *page, QWebEnginePage::Copy,
                                         QStringLiteral("Kopiëren"), true);
                       }
                       add_page_action(*menu, *page, QWebEnginePage::SelectAll,
                                       QStringLiteral("Alles selecteren"), true);
                       menu->addSeparator();
                       add_navigation(*menu, *page);
                     }
                     menu->popup(view.mapToGlobal(position));
                   });
}

void refuse_browser_menu(QWebEngineView& view) {
  view.setContextMenuPolicy(Qt::NoContextMenu);
}

}  // namespace velunor::host::qt
