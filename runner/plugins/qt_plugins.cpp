#include "plugins/qt_plugins.h"

#include <QCoro/QCoroSignal>
#include <QDesktopServices>
#include <QFileDialog>

namespace velmora::runner {

namespace {

QString filterText(const std::vector<plugins::FileTypeFilter>& filters) {
    QStringList parts;
    for (const auto& f : filters) {
        parts << f.label + QStringLiteral(" (") + f.patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
    }
    return parts.join(QStringLiteral(";;"));
}

} // namespace

QCoro::Task<std::optional<QString>> QtFileDialogs::openFile(QString title,
                                                            std::vector<plugins::FileTypeFilter> filters) {
    const QString path = QFileDialog::getOpenFileName(m_parent, title, QString(), filterText(filters));
    co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(QString title, QString suggestedName,
                                                            std::vector<plugins::FileTypeFilter> filters) {
    const QString path = QFileDialog::getSaveFileName(m_parent, title, suggestedName, filterText(filters));
    co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

QCoro::Task<bool> QtUrlOpener::canOpen(QUrl url) {
    co_return url.isValid() && !url.scheme().isEmpty();
}

QCoro::Task<bool> QtUrlOpener::open(QUrl url) {
    co_return QDesktopServices::openUrl(url);
}

} // namespace velmora::runner
