/*
 * Builds the bar above the mock server's screen and keeps it in step with the controller. Input
 * goes straight to the controller: text typed into the port field is passed on as a new port, and
 * the button starts or stops the server. The display comes back the other way, as a
 * FakerHeaderState snapshot given to setState, which calls apply only when the snapshot differs
 * from the one shown. The project's port is not part of that snapshot, so a port changed elsewhere
 * appears only after fillPort. The constructor must build every widget before its first apply,
 * since apply writes to nearly all of them.
 */
#include "components/faker/faker_header.h"

#include "components/faker/faker_ui.h"
#include "controllers/faker_controller.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"
#include "widgets/app_section.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>

namespace velmora {

namespace {

const QString kRunningSubtitle = QStringLiteral("Роуты применяются сразу: можно менять поля на ходу");
const QString kStoppedSubtitle = QStringLiteral("Локальный сервер фейковых REST-роутов");

// The colour is a function asked at each paint, so a plain update() is enough after a change of
// theme or of server state; no colour is stored that could go stale.
class StatusDot : public QWidget {
public:
    explicit StatusDot(std::function<QColor()> color) : m_color(std::move(color)) {
        setFixedSize(8, 8);
        AppThemeContext::onThemeChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color());
        p.drawEllipse(rect());
    }

private:
    std::function<QColor()> m_color;
};

class Separator : public QWidget {
public:
    Separator() { setFixedSize(1, 22); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), AppThemeContext::appBorder()); }
};

} // namespace

FakerHeader::FakerHeader(FakerController* controller, bool compact, std::function<void()> onHelp,
                         QWidget* parent)
    : QWidget(parent), m_controller(controller), m_compact(compact) {
    setObjectName(QStringLiteral("fakerHeader"));
    auto* help = new AppIconAction(QStringLiteral("Как сделать фейковый роут"), AppIcons::helpOutline,
                                   std::move(onHelp));
    help->setObjectName(QStringLiteral("fakerHelp"));
    // buildServerBar runs here, before m_state is filled from the controller. The colour functions
    // it creates read m_state when asked, so until then they see the default, stopped state.
    m_section = new AppSectionHeader(QStringLiteral("Фейкер"), compact ? QString() : kStoppedSubtitle,
                                     compact ? AppIcon() : AppIcons::bolt, {buildServerBar(), help}, compact);
    if (!compact) {
        // The subtitle is taken as the second AppLabel inside the title block, so this depends on
        // the order of labels there. value(1) gives null when there are fewer than two, and apply
        // then skips the subtitle, as it does in compact mode.
        m_subtitle = m_section->titleBlock()->findChildren<AppLabel*>().value(1);
    }
    m_errorStrip = new AppTintPanel([] { return withAlpha(AppThemeContext::appDanger(), 0.10); }, {}, 0);
    m_errorStrip->setObjectName(QStringLiteral("fakerError"));
    auto* strip = new QHBoxLayout(m_errorStrip);
    strip->setContentsMargins(20, 8, 20, 8);
    strip->setSpacing(8);
    strip->addWidget(new AppLabel(QString(AppIcons::errorOutline.codepoint()),
                                  QFont(AppIcon::fontFamily(), 14), &AppThemeContext::appDanger));
    m_errorText = new AppLabel({}, AppFonts::smallBody(), &AppThemeContext::appDanger);
    m_errorText->setElided(false);
    m_errorText->setWordWrap(true);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    strip->addWidget(m_errorText, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_section);
    column->addWidget(m_errorStrip);
    // The order matters: the input is filled first, then the state is read, and apply comes last
    // because it needs both the widgets and m_state.
    fillPort();
    m_state = FakerHeaderState::of(*m_controller);
    apply();
    // The start/stop icon carries its colour: a theme switch draws it again.
    AppThemeContext::onThemeChanged(m_button, [this] { apply(); });
}

FakerHeaderState FakerHeaderState::of(const FakerController& controller) {
    // A port of 0 stands for "no running port". It is not shown to the user, because apply prints
    // the port only while running is true.
    return {.running = controller.isRunning(),
            .starting = controller.isStarting(),
            .runningPort = controller.runningPort().value_or(0),
            .error = controller.error()};
}

QWidget* FakerHeader::buildServerBar() {
    auto* bar = new AppTintPanel(&AppThemeContext::appPanelAlt, &AppThemeContext::appBorder, 10);
    bar->setObjectName(QStringLiteral("fakerServerBar"));
    // One row: a wrapped row would hide the button under the bar's fixed height.
    auto* flow = new QHBoxLayout(bar);
    flow->setSpacing(10);
    flow->setContentsMargins(12, 6, 6, 6);
    // Shared by the dot and the status text so that both change colour together. It reads m_state
    // at call time, which is why apply has to ask both to redraw after a state change.
    const auto statusColor = [this] {
        return m_state.running ? AppThemeContext::appSuccess() : AppThemeContext::appTextMuted();
    };
    auto* status = new QWidget;
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(8);
    m_dot = new StatusDot(statusColor);
    statusRow->addWidget(m_dot);
    m_status = new AppLabel({}, AppFonts::code(12.5, QFont::Medium), statusColor);
    m_status->setObjectName(QStringLiteral("fakerStatus"));
    statusRow->addWidget(m_status);
    flow->addWidget(status);
    flow->addWidget(new Separator);
    auto* portLabel =
        new AppLabel(QStringLiteral("Порт"), AppFonts::smallBody(), &AppThemeContext::appTextSecondary);
    flow->addWidget(portLabel);
    m_port = new QLineEdit;
    m_port->setObjectName(QStringLiteral("fakerPort"));
    m_port->setAccessibleName(QStringLiteral("Порт"));
    m_port->setFixedWidth(76);
    m_port->setFont(AppFonts::code(13));
    m_port->setValidator(new FakerDigitsValidator(m_port));
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    portLabel->setBuddy(m_port);
    // Any change but the header's own filling is the user's: a text set by assistive technology
    // comes without textEdited.
    connect(m_port, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_fillingPort) {
            return;
        }
        // Text without a usable number, such as a field just emptied, leaves the controller's port
        // as it was. The handler runs on every edit, so numbers passed through while typing reach
        // the controller too.
        if (const auto port = fakerui::digitsValue(text)) {
            m_controller->setPort(*port);
        }
    });
    flow->addWidget(m_port);
    m_button = fakerui::button(QString(), AppButtonStyle::Kind::primary);
    m_button->setObjectName(QStringLiteral("fakerServerButton"));
    connect(m_button, &QPushButton::clicked, this, [this] {
        // The controller is asked at the moment of the click instead of m_state, which holds only
        // the last snapshot handed to the header.
        if (m_controller->isRunning()) {
            m_controller->stopServer();
        } else {
            m_controller->startServer();
        }
    });
    flow->addWidget(m_button);
    return bar;
}

void FakerHeader::fillPort() {
    // setText emits textChanged before it returns, so the flag has to be up during the call;
    // otherwise filling the field would send the project's own port back to setPort. The rollback
    // restores the flag on leaving the scope.
    const QScopedValueRollback filling(m_fillingPort, true);
    m_port->setText(QString::number(m_controller->project().port));
}

void FakerHeader::setState(const FakerHeaderState& state) {
    if (state == m_state) {
        return;
    }
    m_state = state;
    apply();
}

void FakerHeader::apply() {
    const bool running = m_state.running;
    m_status->setText(running ? QStringLiteral("http://127.0.0.1:") + QString::number(m_state.runningPort)
                              : QStringLiteral("Сервер остановлен"));
    // The colour follows the server's state, not only the theme.
    m_status->recolor();
    m_dot->update();
    m_port->setEnabled(!running);
    if (m_subtitle) {
        m_subtitle->setText(running ? kRunningSubtitle : kStoppedSubtitle);
    }
    const QString label = running ? (m_compact ? QStringLiteral("Стоп") : QStringLiteral("Остановить"))
                                  : (m_compact ? QStringLiteral("Старт") : QStringLiteral("Запустить"));
    // Read before the button is relabelled, restyled and enabled or disabled, so that focus lost
    // on the way can be handed back afterwards.
    const bool hadFocus = m_button->hasFocus();
    m_button->setText(label);
    m_button->setAccessibleName(label);
    AppButtonStyle::apply(m_button,
                          running ? AppButtonStyle::Kind::secondary : AppButtonStyle::Kind::primary);
    m_button->setIcon((running ? AppIcons::stop : AppIcons::playArrow)
                          .icon(18, running ? AppThemeContext::appAccent() : AppThemeContext::appOnAccent()));
    m_button->setEnabled(!m_state.starting);
    if (hadFocus) {
        m_button->setFocus(Qt::OtherFocusReason);
    }
    m_errorText->setText(m_state.error.value_or(QString()));
    // Visibility follows the presence of an error and not its text: an error holding an empty
    // string would still show the strip.
    m_errorStrip->setVisible(m_state.error.has_value());
}

} // namespace velmora
