#include "host/qt/page_printing.h"

#include <QKeySequence>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QShortcut>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

namespace velunor::host::qt {

namespace {

constexpr const char* kPrintingProperty = "velunorPrinting";

bool printing(const QWebEngineView& view) {
  return view.property(kPrintingProperty).toBool();
}

// The printer must outlive the engine's print, which ends in printFinished.
void print_on(QWebEngineView& view, std::shared_ptr<QPrinter> printer) {
  view.setProperty(kPrintingProperty, true);
  auto done = std::make_shared<QMetaObject::Connection>();
  auto finish = [&view, printer, done] {
    QObject::disconnect(*done);
    view.setProperty(kPrintingProperty, false);
  };
  const QString file = printer->outputFileName();
  if (printer->outputFormat() == QPrinter::PdfFormat && !file.isEmpty()) {
    // The engine's own PDF keeps the page's text and links; print() would
    // put each page in as a picture.
    *done = QObject::connect(&view, &QWebEngineView::pdfPrintingFinished, &view,
                             [finish](const QString&, bool) { finish(); });
    view.printToPdf(file, printer->pageLayout(), printer->pageRanges());
    return;
  }
  *done =
      QObject::connect(&view, &QWebEngineView::printFinished, &view, [finish](bool) { finish(); });
  view.print(printer.get());
}

void ask_and_print(QWebEngineView& view) {
  if (printing(view)) return;
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  // Offered as the file name when printing to a file.
  const QString title = view.page() != nullptr ? view.page()->title() : QString();
  printer->setDocName(title.isEmpty() ? QStringLiteral("pagina") : title);
  auto* dialog = new QPrintDialog(printer.get(), view.window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Afdrukken – Velunor"));
  // Printing waits for the dialog; a second request meanwhile is dropped.
  view.setProperty(kPrintingProperty, true);
  QPointer<QWebEngineView> target(&view);
  QObject::connect(dialog, &QDialog::finished, &view, [target, printer](int result) {
    if (target.isNull()) return;
    target->setProperty(kPrintingProperty, false);
    if (result == QDialog::Accepted) print_on(*target, printer);
  });
  dialog->open();
}

}  // namespace

void install_page_printing(QWebEngineView& view) {
  QWebEngineView* target = &view;
  QObject::connect(&view, &QWebEngineView::printRequested, &view,
                   [target] { ask_and_print(*target); });
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), &view);
  // The page's own widget inside the view holds the keyboard.
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(shortcut, &QShortcut::activated, &view, [target] { ask_and_print(*target); });
}

}  // namespace velunor::host::qt
