#include "components/main_screen/main_screen_logs_list.h"

#include "controllers/main_screen_controller.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"

#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace velmora {

namespace {

// A plain list of the shown messages, pinned first, newest on top: one line of module, time and
// content each. The real list with its cards, pinning and scroll anchoring replaces it.
class PlaceholderLogsList : public MainScreenLogsView {
public:
    PlaceholderLogsList(MainScreenController* controller, QWidget* parent)
        : MainScreenLogsView(parent), m_controller(controller), m_list(new QListWidget(this)) {
        setObjectName(QStringLiteral("logsList"));
        m_list->setObjectName(QStringLiteral("logsListView"));
        m_list->setAccessibleName(QStringLiteral("Сообщения"));
        m_list->setFont(AppFonts::code(12.5));
        m_list->setUniformItemSizes(true);
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setSpacing(2);
        auto restyle = [this] {
            m_list->setStyleSheet(
                QStringLiteral("QListWidget { background: %1; border: 1px solid %2; border-radius: 12px; "
                               "padding: 8px; color: %3; }")
                    .arg(AppThemeContext::appPanel().name(), AppThemeContext::appBorder().name(),
                         AppThemeContext::appTextPrimary().name()));
        };
        restyle();
        AppThemeContext::onThemeChanged(this, restyle);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_list);
        connect(controller, &MainScreenController::changed, this, [this] { refill(); });
        connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            if (m_controller) {
                m_controller->updateScrollOffset(true, value);
            }
        });
        refill();
    }

    void scrollToTop() override { m_list->scrollToTop(); }

    void scrollToCurrentMatch() override {
        if (!m_controller) {
            return;
        }
        const int index = m_controller->currentMatchIndex();
        const auto& matches = m_controller->searchMatches();
        if (index < 0 || index >= matches.size()) {
            return;
        }
        const int row = int(m_shown.indexOf(matches[index]));
        if (row >= 0) {
            m_list->setCurrentRow(row);
            m_list->scrollToItem(m_list->item(row));
        }
    }

private:
    void refill() {
        if (!m_controller) {
            return;
        }
        QList<MessagePtr> shown = m_controller->pinnedMessages();
        shown += m_controller->unpinnedMessages();
        if (shown == m_shown) {
            return;
        }
        m_shown = shown;
        const int scroll = m_list->verticalScrollBar()->value();
        m_list->clear();
        for (const MessagePtr& m : shown) {
            const QString line = (m->isPinned() ? QStringLiteral("📌 ") : QString()) +
                                 m->module().value_or(QStringLiteral("Unknown")) + QStringLiteral("  ") +
                                 m->displayContent().left(400).replace(QLatin1Char('\n'), QLatin1Char(' '));
            m_list->addItem(line);
        }
        m_list->verticalScrollBar()->setValue(scroll);
    }

    QPointer<MainScreenController> m_controller;
    QListWidget* m_list;
    QList<MessagePtr> m_shown;
};

} // namespace

MainScreenLogsView* createMainScreenLogsList(MainScreenController* controller, QWidget* parent) {
    return new PlaceholderLogsList(controller, parent);
}

} // namespace velmora
