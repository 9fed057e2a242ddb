/*
 * Turns one set of connection and session-check values into a dialog of cards with close and
 * reconnect buttons. The open function gives a builder to the guard service; the public
 * constructor then runs makeParts, which lays out the result of metrics(), and the private
 * constructor hands those widgets to AppDialog and wires the clicks. The widgets must exist before
 * the base class is constructed, hence the two constructors. Nothing here subscribes to later
 * status changes, so the texts stay as first computed.
 */
#include "components/account/connection_status_modal.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_button_style.h"
#include "widgets/app_label.h"
#include "widgets/app_painted.h"
#include "widgets/modal_guard_service.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// QString::number does not follow the locale: 1234 becomes "1234", with no grouping separator.
QString number(qint64 n) {
    return QString::number(n);
}

// There is no default label, so a compiler can warn when a new tone is added without a case. The
// accent tone leaves the switch and takes the final return, which also gives a value outside the
// enum a colour.
QColor toneColor(MetricTone tone) {
    switch (tone) {
    case MetricTone::success:
        return AppThemeContext::appSuccess();
    case MetricTone::warning:
        return AppThemeContext::appWarning();
    case MetricTone::danger:
        return AppThemeContext::appDanger();
    case MetricTone::accent:
        break;
    }
    return AppThemeContext::appAccent();
}

// One card: the muted title, the dot beside the large value, the optional muted subtitle.
QWidget* metricCard(const ConnectionMetric& metric, int index) {
    auto* card = new AppTintPanel(&AppThemeContext::appPanelAlt, &AppThemeContext::appBorder, 12);
    card->setObjectName(QStringLiteral("metricCard%1").arg(index));
    // The spoken name grows along with the card, so a screen reader gets one phrase such as
    // "Reconnects: 2/5, ..." for the whole card instead of loose labels.
    QString spoken = metric.title + QStringLiteral(": ") + metric.value;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    column->addWidget(new AppLabel(metric.title, AppFonts::smallBody(), &AppThemeContext::appTextMuted));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const MetricTone tone = metric.dot;
    // The tone is captured by value because metric refers to an element of a list that is gone
    // once makeParts returns. The colour itself is looked up when the lambda is called, so it
    // follows the theme of that moment.
    auto* badge = new AppBadge([tone] { return toneColor(tone); }, {}, 10);
    badge->setObjectName(QStringLiteral("metricDot"));
    row->addWidget(badge, 0, Qt::AlignVCenter);
    auto* value =
        new AppLabel(metric.value, AppFonts::text(20, QFont::Bold), &AppThemeContext::appTextPrimary);
    value->setObjectName(QStringLiteral("metricValue"));
    row->addWidget(value, 1);
    column->addLayout(row);
    // Without a subtitle no label is created, so the card has no blank line and the spoken name
    // ends after the value.
    if (metric.subtitle) {
        auto* subtitle =
            new AppLabel(*metric.subtitle, AppFonts::smallBody(), &AppThemeContext::appTextMuted);
        subtitle->setObjectName(QStringLiteral("metricSubtitle"));
        subtitle->setElided(false);
        column->addWidget(subtitle);
        spoken += QStringLiteral(", ") + *metric.subtitle;
    }
    // The stretch takes the spare height when the neighbouring card is taller, which keeps this
    // card's text at the top.
    column->addStretch(1);
    card->setAccessibleName(spoken);
    return card;
}

} // namespace

// Pure function of its two arguments, so the card contents can be checked without building a
// dialog. The order of the appends is the order in the grid.
QList<ConnectionMetric> ConnectionStatusModal::metrics(const ConnectionStatus& s,
                                                       const AuthStatusInfo& auth) {
    using T = MetricTone;
    QList<ConnectionMetric> out;
    // Connected is tested first and wins if both flags are set; Disconnected is what remains when
    // neither is.
    if (s.isConnected) {
        out.append({QStringLiteral("WebSocket"), QStringLiteral("Connected"), T::success, std::nullopt});
    } else if (s.isReconnecting) {
        out.append({QStringLiteral("WebSocket"), QStringLiteral("Reconnecting"), T::warning, std::nullopt});
    } else {
        out.append({QStringLiteral("WebSocket"), QStringLiteral("Disconnected"), T::danger, std::nullopt});
    }
    // A missing latency counts as 0 in both the sum and the subtitle. With a latency of 120 and an
    // auth time of 80 the card reads "200 ms" over "Handshake: 120 ms • Auth: 80 ms".
    const qint64 handshake = s.latencyMs.value_or(0);
    out.append({QStringLiteral("Handshake + Auth"),
                number(handshake + auth.elapsedMs) + QStringLiteral(" ms"), T::accent,
                QStringLiteral("Handshake: ") + number(handshake) + QStringLiteral(" ms • Auth: ") +
                    number(auth.elapsedMs) + QStringLiteral(" ms")});
    out.append({QStringLiteral("Reconnects"),
                number(s.reconnectAttempts) + QStringLiteral("/") + number(s.maxReconnectAttempts),
                T::warning, QStringLiteral("Всего переподключений: ") + number(s.totalReconnects)});
    // An empty message becomes nullopt rather than an empty string, because metricCard tests for
    // presence and would otherwise add an empty label.
    out.append({QStringLiteral("Auth"),
                auth.isAuthenticated ? QStringLiteral("Authenticated") : QStringLiteral("Failed"),
                auth.isAuthenticated ? T::success : T::danger,
                auth.message.isEmpty() ? std::nullopt : std::optional<QString>(auth.message)});
    return out;
}

// Carries the widgets from makeParts to the private constructor. Body and actions go to AppDialog;
// the two buttons already sit inside actions and are passed separately so that their clicks can be
// connected.
struct ConnectionStatusModal::Parts {
    QWidget* body;
    QWidget* actions;
    QPushButton* closeFooter;
    QPushButton* reconnect;
};

// Static because it runs while the constructor's arguments are evaluated, when there is no dialog
// object yet. For the same reason the signals are not connected here.
ConnectionStatusModal::Parts ConnectionStatusModal::makeParts(const ConnectionStatusInputs& inputs) {
    Parts parts{};
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    const QList<ConnectionMetric> cards = metrics(inputs.status, inputs.auth);
    for (int i = 0; i < int(cards.size()); ++i) {
        // Each row's cards share the row's height.
        grid->addWidget(metricCard(cards[i], i), i / 2, i % 2);
    }
    // Equal stretch keeps both columns the same share of the width, whatever the length of their
    // texts.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    // The box depends on the error being present, not on the connection state, so an error can
    // also appear beside a "Connected" card.
    if (inputs.status.lastError) {
        auto* box = new AppTintPanel([] { return withAlpha(AppThemeContext::appDanger(), 0.08); },
                                     [] { return withAlpha(AppThemeContext::appDanger(), 0.35); }, 10);
        box->setObjectName(QStringLiteral("connectionError"));
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(14, 10, 14, 10);
        auto* text = new AppLabel(*inputs.status.lastError, AppFonts::body(), &AppThemeContext::appDanger);
        text->setObjectName(QStringLiteral("connectionErrorText"));
        text->setElided(false);
        // Lets the user select the error text with the mouse and copy it.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        boxLayout->addWidget(text);
        column->addWidget(box);
    }
    parts.body = body;

    parts.closeFooter = AppDialog::footerCloseButton();
    parts.closeFooter->setObjectName(QStringLiteral("connectionClose"));
    parts.reconnect = AppButtonStyle::make(QStringLiteral("Reconnect"), AppButtonStyle::Kind::primary);
    parts.reconnect->setObjectName(QStringLiteral("connectionReconnect"));
    // Reconnecting is offered only when the stream is neither up nor already being restored, the
    // same case that shows "Disconnected". The state is read once, at construction.
    parts.reconnect->setEnabled(!inputs.status.isConnected && !inputs.status.isReconnecting);
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(parts.closeFooter, 1);
    row->addWidget(parts.reconnect, 1);
    parts.actions = actions;
    return parts;
}

// Both arguments are passed on as copies, not moved: makeParts reads inputs in the same call, and
// the order in which arguments are evaluated is unspecified.
ConnectionStatusModal::ConnectionStatusModal(ConnectionStatusInputs inputs, ModalController<bool> modal,
                                             QWidget* parent)
    : ConnectionStatusModal(inputs, modal, parent, makeParts(inputs)) {}

// The base class is initialised before the members, so closeAction takes its copy of modal before
// m_modal moves from the parameter. Swapping the copy for a move would leave m_modal with a
// moved-from controller.
ConnectionStatusModal::ConnectionStatusModal(ConnectionStatusInputs inputs, ModalController<bool> modal,
                                             QWidget* parent, Parts parts)
    : AppDialog(
          {.title = QStringLiteral("Состояние соединения"),
           .body = parts.body,
           .icon = AppIcons::monitorHeart,
           .subtitle = QStringLiteral("Это не WebSocket ping, а время handshake и проверки авторизации"),
           .actions = parts.actions,
           .maxWidth = 560,
           .closeAction = [modal] { modal.dismiss(); },
           .dividers = true},
          parent),
      m_modal(std::move(modal)), m_closeFooter(parts.closeFooter), m_reconnect(parts.reconnect) {
    setObjectName(QStringLiteral("connectionStatusModal"));
    connect(m_closeFooter, &QPushButton::clicked, this, [this] { m_modal.dismiss(); });
    // The callback is moved out of the by-value parameter, which no initialiser has consumed. On a
    // click it is copied to a local before the dismissal, so it can still run if closing destroys
    // the dialog and this lambda with it.
    connect(m_reconnect, &QPushButton::clicked, this, [this, reconnect = std::move(inputs.reconnect)] {
        const std::function<void()> run = reconnect;
        m_modal.dismiss();
        if (run) {
            run();
        }
    });
    // Focus given to the dialog lands on the close button, which stays usable when the reconnect
    // button is disabled.
    setFocusProxy(m_closeFooter);
}

// Not a coroutine: the dialog's inputs move into the builder, not into a coroutine frame.
QCoro::Task<std::optional<bool>> openConnectionStatusModal(QWidget* context, ConnectionStatusInputs inputs) {
    ModalOptions options;
    options.name = QStringLiteral("Состояние соединения");
    options.blurBackdrop = true;
    // The builder is not mutable, so its captured inputs are const and the constructor receives a
    // copy of them.
    return ModalGuardService::showGuarded<bool>(
        context, QString::fromLatin1(ConnectionStatusModal::kGuardKey),
        [inputs = std::move(inputs)](ModalController<bool> modal) -> QWidget* {
            return new ConnectionStatusModal(inputs, std::move(modal));
        },
        std::move(options));
}

} // namespace velmora
