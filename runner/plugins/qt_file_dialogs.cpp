#include "plugins/qt_file_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QTimer>
#include <QTreeView>

#include <coroutine>
#include <memory>

namespace velmora::runner {

namespace {

QString filterText(const std::vector<plugins::FileTypeFilter>& filters) {
    QStringList parts;
    for (const auto& f : filters) {
        parts << f.label + QStringLiteral(" (") + f.patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
    }
    return parts.join(QStringLiteral(";;"));
}

// The list's sizes and dates in the dialog's locale; the rest as the file model gives it.
class LocalizedFileList : public QIdentityProxyModel {
public:
    explicit LocalizedFileList(QFileDialog* dialog) : QIdentityProxyModel(dialog), m_dialog(dialog) {}

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != kSize && index.column() != kDate)) {
            return QIdentityProxyModel::data(index, role);
        }
        const QModelIndex source = mapToSource(index);
        const QLocale locale = m_dialog ? m_dialog->locale() : QLocale();
        if (index.column() == kDate) {
            return locale.toString(files->lastModified(source), QLocale::ShortFormat);
        }
        // A folder has no size of its own.
        return files->isDir(source) ? QString() : locale.formattedDataSize(files->size(source));
    }

private:
    // The file model's columns: name, size, type, date modified.
    static constexpr int kSize = 1;
    static constexpr int kDate = 3;
    QPointer<QFileDialog> m_dialog;
};

// Waits until the dialog has finished, or has gone with its window (then it counts as rejected).
// The waiter resumes on the next turn of the event loop, never inside the dialog's own handlers.
class DialogFinished {
public:
    explicit DialogFinished(QDialog* dialog) : m_dialog(dialog) {}

    bool await_ready() const noexcept { return !m_dialog; }
    void await_suspend(std::coroutine_handle<> waiter) {
        auto resumed = std::make_shared<bool>(false);
        auto resumeOnce = [this, waiter, resumed](int result) {
            if (*resumed) {
                return;
            }
            *resumed = true;
            m_result = result;
            QTimer::singleShot(0, qApp, [waiter] { waiter.resume(); });
        };
        QObject::connect(m_dialog, &QDialog::finished, qApp, resumeOnce);
        QObject::connect(m_dialog, &QObject::destroyed, qApp,
                         [resumeOnce] { resumeOnce(QDialog::Rejected); });
    }
    int await_resume() const noexcept { return m_result; }

private:
    QPointer<QDialog> m_dialog;
    int m_result = QDialog::Rejected;
};

// Static with its arguments by value: the plug-in may be gone when the dialog finishes.
QCoro::Task<std::optional<QString>> runDialog(QPointer<QWidget> parent, QFileDialog::AcceptMode mode,
                                              QString title, QString suggestedName,
                                              std::vector<plugins::FileTypeFilter> filters) {
    if (!parent) {
        co_return std::nullopt;
    }
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title, suggestedName, filterText(filters));
    dialog->setObjectName(QStringLiteral("fileDialog"));
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    localizeFileDialog(dialog);
    dialog->open();
    const int result = co_await DialogFinished(dialog);
    std::optional<QString> path;
    if (dialog) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty()) {
            path = chosen.first();
        }
        dialog->deleteLater();
    }
    co_return path;
}

} // namespace

void localizeFileDialog(QFileDialog* dialog) {
    dialog->setProxyModel(new LocalizedFileList(dialog));
    if (auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        // The name takes the room the others leave; they are as wide as their header or their
        // widest entry.
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column) {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
}

QCoro::Task<std::optional<QString>> QtFileDialogs::openFile(QString title,
                                                            std::vector<plugins::FileTypeFilter> filters) {
    return runDialog(m_parent, QFileDialog::AcceptOpen, std::move(title), QString(), std::move(filters));
}

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(QString title, QString suggestedName,
                                                            std::vector<plugins::FileTypeFilter> filters) {
    return runDialog(m_parent, QFileDialog::AcceptSave, std::move(title), std::move(suggestedName),
                     std::move(filters));
}

} // namespace velmora::runner
