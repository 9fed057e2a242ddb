#include "components/main_screen/main_screen_logs_list.h"

#include "components/console/message_list_view.h"

#include <QVBoxLayout>

namespace velmora {

namespace {

// The console's message list in the Logs section.
class LogsList : public MainScreenLogsView {
public:
    LogsList(MainScreenController* controller, QWidget* parent)
        : MainScreenLogsView(parent), m_list(new MessageListView(controller, this)) {
        setObjectName(QStringLiteral("logsList"));
        m_list->setObjectName(QStringLiteral("logsListView"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_list);
        // The screen gives the focus to the list through its section.
        setFocusProxy(m_list);
    }

    void scrollToTop() override { m_list->scrollToTop(); }
    void scrollToCurrentMatch() override { m_list->scrollToCurrentMatch(); }

private:
    MessageListView* m_list;
};

} // namespace

MainScreenLogsView* createMainScreenLogsList(MainScreenController* controller, QWidget* parent) {
    return new LogsList(controller, parent);
}

} // namespace velmora
