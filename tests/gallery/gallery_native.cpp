/*
 * Shows Qt's own file dialog or one opened drop-down, chosen by the scene name, and reports
 * whether the name was handled. The file dialog branch returns early; the drop-down branch builds
 * a small page with three combo boxes and opens the one asked for. The return value lets a caller
 * try other scenes when the name is not one of these.
 */
#include "gallery_native.h"

#include "models/api_docs/api_docs_helpers.h"
#include "plugins/qt_file_dialogs.h"
#include "startup/qt_translations.h"
#include "utils/file_logger.h"
#include "widgets/overlay_host.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QVBoxLayout>

namespace velmora::gallery {

namespace {

QComboBox* addCombo(QWidget* page, const QStringList& items) {
    auto* combo = new QComboBox(page);
    combo->addItems(items);
    combo->setFixedWidth(260);
    // The page must already have a layout, which is why the caller creates the column before
    // adding the first combo box.
    page->layout()->addWidget(combo);
    return combo;
}

} // namespace

bool openNativeScene(OverlayHost* host, const QString& which) {
    if (which == QLatin1String("file-dialog")) {
        static FileLogger log;
        startup::installQtTranslations(log);
        // As the runner's dialogs plug-in opens it on Linux.
        auto* dialog = new QFileDialog(host, QStringLiteral("Импорт проекта"), QDir::homePath(),
                                       QStringLiteral("JSON (*.json)"));
        // A native dialog is drawn by the platform and would ignore the application's theme. This
        // option selects the version built from Qt widgets, which can be styled and localized.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setViewMode(QFileDialog::Detail);
        runner::localizeFileDialog(dialog);
        dialog->resize(820, 520);
        dialog->move(80, 80);
        dialog->show();
        return true;
    }
    // The prefix is checked before any widget is created, so an unrelated name leaves the host
    // untouched.
    if (!which.startsWith(QLatin1String("popup-"))) {
        return false;
    }
    auto* page = new QWidget(host->page());
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(16);
    auto* method = addCombo(page, {QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"),
                                   QStringLiteral("PATCH"), QStringLiteral("DELETE")});
    QStringList bodies;
    for (const QString& mode : apiDocsBodyModes()) {
        bodies << apiDocsBodyModeLabel(mode);
    }
    auto* body = addCombo(page, bodies);
    QStringList many;
    // Sixty entries exceed the ten a combo box shows by default, so the list has to scroll.
    for (int i = 1; i <= 60; ++i) {
        many << QStringLiteral("Тип поля %1").arg(i);
    }
    auto* longList = addCombo(page, many);
    column->addStretch(1);
    // The page is not put into a layout of the host's page, so its position and size are set by
    // hand.
    page->setGeometry(0, 80, 400, 400);
    page->show();
    QComboBox* open = which == QLatin1String("popup-body")   ? body
                      : which == QLatin1String("popup-long") ? longList
                                                             : method;
    // The pop-up is placed relative to its combo box, so the page is given its geometry and shown
    // first. A "popup-" name other than body or long opens the method list.
    open->showPopup();
    return true;
}

} // namespace velmora::gallery
