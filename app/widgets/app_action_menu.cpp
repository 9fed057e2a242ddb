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
    OverlayHost* host = OverlayHost::of(this);
    if (m_open || !host || !hasEnabledEntry()) {
        return;
    }
    m_open = true;
    setActive(true);
    const QRect anchor(mapTo(host, QPoint(0, 0)), size());
    ModalOptions options;
    options.dimBackground = false;
    options.cardShadow = false;
    options.insets = QMargins(8, 8, 8, 8);
    options.placement = [anchor](const QSize& hostSize, const QSize& card) {
        // Under the button, right edges aligned; above it when there is no room below.
        QRect r(QPoint(anchor.right() + 1 - card.width(), anchor.bottom() + 4), card);
        if (r.bottom() > hostSize.height() - 8) {
            r.moveBottom(anchor.top() - 4);
        }
        r.moveLeft(std::clamp(r.left(), 8, std::max(8, hostSize.width() - 8 - card.width())));
        r.moveTop(std::max(8, r.top()));
        return r;
    };
    const QList<AppAction> entries = m_actions;
    auto build = [entries](ModalController<int> controller) -> QWidget* {
        auto* card = new MenuCard;
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(6, 6, 6, 6);
        column->setSpacing(0);
        for (int i = 0; i < entries.size(); ++i) {
            auto* row = new MenuRow(entries[i], card);
            QObject::connect(row, &QAbstractButton::clicked, row,
                             [controller, i] { controller.complete(i); });
            column->addWidget(row);
        }
        card->setMinimumWidth(180);
        return card;
    };
    QPointer<AppActionMenu> self(this);
    async::detach([](QPointer<AppActionMenu> self, QList<AppAction> entries,
                     QCoro::Task<std::optional<int>> chosen) -> QCoro::Task<> {
        const std::optional<int> index = co_await std::move(chosen);
        if (self) {
            self->m_open = false;
            self->setActive(false);
        }
        if (index && *index >= 0 && *index < entries.size() && entries[*index].action) {
            entries[*index].action();
        }
    }(self, entries, showModal<int>(this, std::move(build), std::move(options))));
}

} // namespace velmora
