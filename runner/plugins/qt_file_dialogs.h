#pragma once
// The file-dialogs plug-in: Qt's file dialog, window-modal over the main window, opened with
// open() and awaited, so no nested event loop runs while the user chooses.

#include "platform/plugins/plugins.h"

#include <QPointer>
#include <QWidget>

class QFileDialog;

namespace velmora::runner {

// Qt's dialog in the program's locale: its list formats sizes and dates with the system's
// locale, so it gets them from a proxy in the dialog's own; and columns that fit their headers.
void localizeFileDialog(QFileDialog* dialog);

class QtFileDialogs : public plugins::FileDialogs {
public:
    explicit QtFileDialogs(QWidget* parent) : m_parent(parent) {}
    QCoro::Task<std::optional<QString>> openFile(QString title,
                                                 std::vector<plugins::FileTypeFilter> filters) override;
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName,
                                                 std::vector<plugins::FileTypeFilter> filters) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace velmora::runner
