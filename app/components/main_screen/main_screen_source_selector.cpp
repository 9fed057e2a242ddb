#include "components/main_screen/main_screen_source_selector.h"

#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "widgets/app_icon.h"
#include "widgets/app_modal.h"
#include "widgets/app_progress_ring.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

struct MenuEntry {
    QString value;
    QString title;
    QString subtitle;
    AppIcon icon;
    bool hasMark = false;
    bool selected = false;
};

QList<MenuEntry> entriesOf(const MainScreenSourceSelectorState& state) {
    QList<MenuEntry> out;
    out.append({QStringLiteral("own"), QStringLiteral("Мой ключ"), QStringLiteral("личный поток событий"),
                AppIcons::key, true, !state.selectedId});
    for (const Collaboration& c : state.collaborations) {
        out.append({QStringLiteral("collab:%1").arg(c.id), c.name,
                    QStringLiteral("%1 участн. · ").arg(c.membersCount) +
                        (c.isOwner ? QStringLiteral("владелец") : QStringLiteral("участник")),
                    AppIcons::group, true, state.selectedId == c.id});
    }
    out.append({QString(), QString(), QString(), AppIcon(), false, false}); // the divider
    out.append({QStringLiteral("create"), QStringLiteral("Создать коллаборацию"), {}, AppIcons::add});
    out.append({QStringLiteral("join"), QStringLiteral("Присоединиться по ссылке"), {}, AppIcons::link});
    out.append({QStringLiteral("manage"), QStringLiteral("Управление коллаборациями"), {}, AppIcons::tune});
    return out;
}

class MenuRow : public QAbstractButton {
public:
    MenuRow(MenuEntry entry, QWidget* parent) : QAbstractButton(parent), m_entry(std::move(entry)) {
        setText(m_entry.title);
        setAccessibleName(m_entry.subtitle.isEmpty()
                              ? m_entry.title
                              : m_entry.title + QStringLiteral(", ") + m_entry.subtitle);
        setObjectName(QStringLiteral("sourceMenu:") + m_entry.value);
        if (m_entry.hasMark) {
            setCheckable(true);
            setChecked(m_entry.selected);
        }
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    const QString& value() const { return m_entry.value; }
    QSize sizeHint() const override { return QSize(280, m_entry.subtitle.isEmpty() ? 40 : 50); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppThemeContext::appSurfaceHover());
            p.drawRoundedRect(rect(), 8, 8);
        }
        const QColor accent = AppThemeContext::appAccent();
        m_entry.icon.paint(p, QRectF(12, (height() - 18) / 2.0, 18, 18),
                           m_entry.selected ? accent : AppThemeContext::appTextMuted());
        const int right = m_entry.hasMark ? 12 + 18 + 8 : 12;
        const QRect text = rect().adjusted(12 + 18 + 10, 0, -right, 0);
        const QFont titleFont = AppFonts::text(13.5, m_entry.selected ? QFont::DemiBold : QFont::Medium);
        const QFontMetrics tm(titleFont);
        p.setFont(titleFont);
        p.setPen(AppThemeContext::appTextPrimary());
        if (m_entry.subtitle.isEmpty()) {
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                       tm.elidedText(m_entry.title, Qt::ElideRight, text.width()));
        } else {
            const QFont subFont = AppFonts::text(11.5);
            const QFontMetrics sm(subFont);
            const int top = (height() - tm.height() - sm.height() - 2) / 2;
            p.drawText(QRect(text.left(), top, text.width(), tm.height()), Qt::AlignLeft,
                       tm.elidedText(m_entry.title, Qt::ElideRight, text.width()));
            p.setFont(subFont);
            p.setPen(AppThemeContext::appTextMuted());
            p.drawText(QRect(text.left(), top + tm.height() + 2, text.width(), sm.height()), Qt::AlignLeft,
                       sm.elidedText(m_entry.subtitle, Qt::ElideRight, text.width()));
        }
        if (m_entry.hasMark) {
            const QRectF mark(width() - 12 - 18, (height() - 18) / 2.0, 18, 18);
            if (m_entry.selected) {
                AppIcons::checkCircle.paint(p, mark, accent);
            } else {
                AppIcons::radioButtonUnchecked.paint(p, mark, AppThemeContext::appBorder());
            }
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    MenuEntry m_entry;
};

class MenuCard : public QWidget {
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

class Divider : public QWidget {
public:
    Divider() { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(8, 4, width() - 16, 1), AppThemeContext::appBorder());
    }
};

} // namespace

MainScreenSourceSelector::MainScreenSourceSelector(MainScreenSourceSelectorActions actions, QWidget* parent)
    : QAbstractButton(parent), m_actions(std::move(actions)), m_ring(new AppProgressRing(this, 14)) {
    setObjectName(QStringLiteral("sourceSelector"));
    setToolTip(QStringLiteral("Источник логов"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setFont(AppFonts::text(13.5, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMaximumWidth(maxWidth);
    m_ring->hide();
    connect(this, &QAbstractButton::clicked, this, &MainScreenSourceSelector::openMenu);
    AppThemeContext::onThemeChanged(this, [this] {
        m_ring->setColor(AppThemeContext::appAccent());
        update();
    });
    m_ring->setColor(AppThemeContext::appAccent());
    m_state.activeName = QStringLiteral("Мой ключ");
    setAccessibleName(QStringLiteral("Источник логов: Мой ключ"));
}

void MainScreenSourceSelector::setState(const MainScreenSourceSelectorState& state) {
    if (state == m_state) {
        return;
    }
    m_state = state;
    setAccessibleName(QStringLiteral("Источник логов: ") + state.activeName);
    m_ring->setVisible(state.loading);
    updateGeometry();
    update();
}

QSize MainScreenSourceSelector::sizeHint() const {
    int w = 12 + 8 + 8 + fontMetrics().horizontalAdvance(m_state.activeName) + 8 + 18 + 10;
    if (!m_state.ownActive) {
        w += fontMetrics().horizontalAdvance(QString::number(m_state.memberCount)) + 8;
    }
    return QSize(std::min(maxWidth, w), 40);
}

void MainScreenSourceSelector::resizeEvent(QResizeEvent*) {
    m_ring->move(width() - 10 - 16, (height() - m_ring->height()) / 2);
}

void MainScreenSourceSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = hasFocus() || m_menuOpen;
    p.setPen(QPen(focused ? AppThemeContext::appAccent() : AppThemeContext::appBorder(), focused ? 1.5 : 1));
    p.setBrush(underMouse() ? AppThemeContext::appSurfaceHover() : AppThemeContext::appPanel());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    const QColor dot = m_state.ownActive ? AppThemeContext::appSuccess() : AppThemeContext::appAccent();
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(QPointF(12 + 4, height() / 2.0), 4, 4);
    int right = width() - 10 - 18 - 6;
    if (!m_state.ownActive) {
        const QString count = QString::number(m_state.memberCount);
        const int cw = fontMetrics().horizontalAdvance(count);
        p.setPen(AppThemeContext::appAccent());
        p.setFont(font());
        p.drawText(QRect(right - cw, 0, cw, height()), Qt::AlignVCenter | Qt::AlignRight, count);
        right -= cw + 8;
    }
    const QRect nameRect(12 + 8 + 8, 0, std::max(0, right - 28), height());
    p.setPen(AppThemeContext::appTextPrimary());
    p.setFont(font());
    p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(m_state.activeName, Qt::ElideRight, nameRect.width()));
    if (!m_state.loading) {
        AppIcons::keyboardArrowDown.paint(p, QRectF(width() - 10 - 18, (height() - 18) / 2.0, 18, 18),
                                          AppThemeContext::appTextMuted());
    }
}

void MainScreenSourceSelector::openMenu() {
    OverlayHost* host = OverlayHost::of(this);
    if (m_menuOpen || !host) {
        return;
    }
    m_menuOpen = true;
    update();
    const QRect anchor(mapTo(host, QPoint(0, 0)), size());
    ModalOptions options;
    options.name = QStringLiteral("Источник логов");
    options.dimBackground = false;
    options.cardShadow = false;
    options.insets = QMargins(8, 8, 8, 8);
    options.placement = [anchor](const QSize& hostSize, const QSize& card) {
        QRect r(QPoint(anchor.right() + 1 - card.width(), anchor.bottom() + 4), card);
        r.moveLeft(std::clamp(r.left(), 8, std::max(8, hostSize.width() - 8 - card.width())));
        return r;
    };
    const QList<MenuEntry> entries = entriesOf(m_state);
    auto build = [entries](ModalController<QString> controller) -> QWidget* {
        auto* card = new MenuCard;
        card->setObjectName(QStringLiteral("sourceMenu"));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(6, 6, 6, 6);
        column->setSpacing(0);
        for (const MenuEntry& entry : entries) {
            if (entry.value.isEmpty()) {
                column->addWidget(new Divider);
                continue;
            }
            auto* row = new MenuRow(entry, card);
            QObject::connect(row, &QAbstractButton::clicked, row,
                             [controller, value = entry.value] { controller.complete(value); });
            column->addWidget(row);
        }
        card->setFixedWidth(300);
        return card;
    };
    async::detach([](QPointer<MainScreenSourceSelector> self,
                     QCoro::Task<std::optional<QString>> chosen) -> QCoro::Task<> {
        const std::optional<QString> value = co_await std::move(chosen);
        if (!self) {
            co_return;
        }
        self->m_menuOpen = false;
        self->update();
        if (value) {
            self->choose(*value);
        }
    }(QPointer<MainScreenSourceSelector>(this), showModal<QString>(this, std::move(build),
                                                                   std::move(options))));
}

void MainScreenSourceSelector::choose(const QString& value) {
    static const QString collabPrefix = QStringLiteral("collab:");
    auto run = [](const std::function<void()>& f) {
        if (f) {
            f();
        }
    };
    if (value == QLatin1String("create")) {
        run(m_actions.create);
    } else if (value == QLatin1String("join")) {
        run(m_actions.join);
    } else if (value == QLatin1String("manage")) {
        run(m_actions.manage);
    } else if (m_actions.selectSource) {
        std::optional<qint64> id;
        if (value.startsWith(collabPrefix)) {
            bool ok = false;
            const qint64 parsed = value.mid(collabPrefix.size()).toLongLong(&ok);
            if (ok) {
                id = parsed;
            }
        }
        m_actions.selectSource(id);
    }
}

} // namespace velmora
