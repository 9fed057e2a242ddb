#include "widgets/app_action_menu.h"

#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "widgets/app_modal.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

class MenuRow : public QAbstractButton {
public:
    MenuRow(const AppAction& entry, QWidget* parent) : QAbstractButton(parent), m_entry(entry) {
        setText(entry.label);
        setAccessibleName(entry.label);
        setEnabled(static_cast<bool>(entry.action));
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(AppFonts::text(13.5, QFont::Medium));
    }

    QSize sizeHint() const override {
        return QSize(fontMetrics().horizontalAdvance(text()) + 18 + 10 + 12 + 18, 38);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isEnabled() && (underMouse() || hasFocus())) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppThemeContext::appSurfaceHover());
            p.drawRoundedRect(rect(), 8, 8);
        }
        QColor color = m_entry.danger ? AppThemeContext::appDanger() : AppThemeContext::appTextPrimary();
        QColor iconColor =
            m_entry.danger ? AppThemeContext::appDanger() : AppThemeContext::appTextSecondary();
        if (!isEnabled()) {
            color = withAlpha(AppThemeContext::appTextMuted(), 0.7);
            iconColor = color;
        }
        m_entry.icon.paint(p, QRectF(12, (height() - 18) / 2.0, 18, 18), iconColor);
        p.setPen(color);
        p.setFont(font());
        p.drawText(rect().adjusted(12 + 18 + 10, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    AppAction m_entry;
};

class MenuCard : public QWidget {
public:
    explicit MenuCard(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintBoxDecoration(p, QRectF(rect()), AppThemeContext::panelDecoration(12));
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Down) {
            focusNextChild();
        } else if (event->key() == Qt::Key_Up) {
            focusPreviousChild();
        } else {
            QWidget::keyPressEvent(event);
        }
    }
};

} // namespace

AppActionMenu::AppActionMenu(QList<AppAction> actions, const QString& tooltip, AppIcon icon, QWidget* parent)
    : AppIconAction(tooltip, icon, {}, false, false, 18, parent) {
    setAction([this] { open(); });
    setActions(std::move(actions));
}

void AppActionMenu::setActions(QList<AppAction> actions) {
    m_actions = std::move(actions);
    // Hidden it takes no space; shown again only inside a parent (never as a window of its own).
    if (!hasEnabledEntry()) {
        hide();
    } else if (isHidden() && parentWidget()) {
        show();
    }
    updateGeometry();
}

bool AppActionMenu::hasEnabledEntry() const {
    return std::any_of(m_actions.begin(), m_actions.end(), [](const AppAction& a) { return bool(a.action); });
}

QSize AppActionMenu::sizeHint() const {
    return hasEnabledEntry() ? AppIconAction::sizeHint() : QSize(0, 0);
}

void AppActionMenu::open() {
    if (m_open || !hasEnabledEntry()) {
        return;
    }
    QPointer<AppActionMenu> self(this);
    const bool shown = showActionMenu(this, rect(), MenuSide::alignRight, m_actions, [self] {
        if (self) {
            self->m_open = false;
            self->setActive(false);
        }
    });
    if (shown) {
        m_open = true;
        setActive(true);
    }
}

bool showActionMenu(QWidget* from, const QRect& area, MenuSide side, QList<AppAction> actions,
                    std::function<void()> closed) {
    OverlayHost* host = OverlayHost::of(from);
    if (!host) {
        return false;
    }
    const QRect anchor(from->mapTo(host, area.topLeft()), area.size());
    ModalOptions options;
    options.dimBackground = false;
    options.cardShadow = false;
    options.insets = QMargins(8, 8, 8, 8);
    options.placement = [anchor, side](const QSize& hostSize, const QSize& card) {
        // Under the area, its right (or left) edge aligned; above it when there is no room below.
        const int left = side == MenuSide::alignRight ? anchor.right() + 1 - card.width() : anchor.left();
        QRect r(QPoint(left, anchor.bottom() + 4), card);
        if (r.bottom() > hostSize.height() - 8) {
            r.moveBottom(anchor.top() - 4);
        }
        r.moveLeft(std::clamp(r.left(), 8, std::max(8, hostSize.width() - 8 - card.width())));
        r.moveTop(std::max(8, r.top()));
        return r;
    };
    auto build = [actions](ModalController<int> controller) -> QWidget* {
        auto* card = new MenuCard;
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(6, 6, 6, 6);
        column->setSpacing(0);
        for (int i = 0; i < actions.size(); ++i) {
            auto* row = new MenuRow(actions[i], card);
            QObject::connect(row, &QAbstractButton::clicked, row,
                             [controller, i] { controller.complete(i); });
            column->addWidget(row);
        }
        card->setMinimumWidth(180);
        return card;
    };
    async::detach([](QList<AppAction> entries, std::function<void()> closed,
                     QCoro::Task<std::optional<int>> chosen) -> QCoro::Task<> {
        const std::optional<int> index = co_await std::move(chosen);
        if (closed) {
            closed();
        }
        if (index && *index >= 0 && *index < entries.size() && entries[*index].action) {
            entries[*index].action();
        }
    }(actions, std::move(closed), showModal<int>(from, std::move(build), std::move(options))));
    return true;
}

} // namespace velmora
