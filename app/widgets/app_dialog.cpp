#include "widgets/app_dialog.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr int radius = 16;

// The accent-soft tile that holds the dialog's icon.
class IconTile : public QWidget {
public:
    IconTile(AppIcon icon, bool badge, QWidget* parent) : QWidget(parent), m_icon(icon), m_badge(badge) {
        setFixedSize(40, 40);
        AppThemeContext::onThemeChanged(this, [this] { update(); });
    }

    void setIcon(AppIcon icon) {
        m_icon = icon;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        if (m_badge) {
            p.setBrush(AppThemeContext::appAccent());
            p.drawEllipse(rect());
            m_icon.paint(p, QRectF(10, 10, 20, 20), AppThemeContext::appOnAccent());
            return;
        }
        p.setBrush(AppThemeContext::appAccentSoft());
        p.drawRoundedRect(rect(), 12, 12);
        m_icon.paint(p, QRectF(10, 10, 20, 20), AppThemeContext::appAccent());
    }

private:
    AppIcon m_icon;
    bool m_badge;
};

// An accent outline around the dialog's focused push button: the theme draws no focus on
// buttons, and in a dialog Enter and Space press the focused one. It is a child of the dialog,
// so that it may stand out of the button's row; it follows every move of the button in the
// dialog, also when only a row or the body around it moved (the dialog grew, the body
// scrolled), and is cut to the scrolling body it stands in.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* dialog) : QWidget(dialog), m_dialog(dialog) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
        AppThemeContext::onThemeChanged(this, [this] { update(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
             type == QEvent::Hide) &&
            std::any_of(m_watched.cbegin(), m_watched.cend(),
                        [watched](const QPointer<QWidget>& w) { return w == watched; })) {
            place();
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppThemeContext::appAccent(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }

private:
    void follow(QWidget* now) {
        for (const QPointer<QWidget>& w : std::as_const(m_watched)) {
            if (w) {
                w->removeEventFilter(this);
            }
        }
        m_watched.clear();
        m_button = qobject_cast<QPushButton*>(now) && m_dialog->isAncestorOf(now) ? now : nullptr;
        // The button and each widget between it and the dialog: a move of any of them moves it.
        for (QWidget* w = m_button; w && w != m_dialog; w = w->parentWidget()) {
            w->installEventFilter(this);
            m_watched.append(w);
        }
        place();
    }
    void place() {
        if (!m_button || !m_button->isVisible()) {
            hide();
            return;
        }
        const QRect ring =
            QRect(m_button->mapTo(m_dialog, QPoint(0, 0)), m_button->size()).adjusted(-3, -3, 3, 3);
        // Inside the scrolling body, only what the body shows.
        QRect shown = ring;
        for (QWidget* w = m_button->parentWidget(); w && w != m_dialog; w = w->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea*>(w->parentWidget())) {
                shown &= QRect(w->mapTo(m_dialog, QPoint(0, 0)), w->size());
            }
        }
        if (shown.isEmpty()) {
            hide();
            return;
        }
        setGeometry(ring);
        if (shown == ring) {
            clearMask();
        } else {
            setMask(QRegion(shown.translated(-ring.topLeft())));
        }
        raise();
        show();
    }

    QWidget* m_dialog;
    QPointer<QWidget> m_button; // not a QPushButton pointer: it may be read while the button dies
    QList<QPointer<QWidget>> m_watched;
};

int heightFor(const QWidget* w, int width) {
    if (!w || w->isHidden()) {
        return 0;
    }
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

} // namespace

AppDialog::AppDialog(AppDialogOptions options, QWidget* parent)
    : QWidget(parent), m_body(options.body), m_leading(options.headerLeading),
      m_trailing(options.headerTrailing), m_maxWidth(options.maxWidth), m_dividers(options.dividers),
      m_toolbarHeader(options.toolbarHeader) {
    setObjectName(QStringLiteral("appDialog"));
    setAccessibleName(options.title);
    setAccessibleDescription(options.subtitle);
    QWidget* const body = options.body;
    QWidget* const actions = options.actions;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);

    m_header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(m_header);
    // A toolbar header is one row, centred on the line of its icon actions.
    const Qt::Alignment headerAlign = m_toolbarHeader ? Qt::AlignVCenter : Qt::AlignTop;
    if (m_toolbarHeader) {
        headerRow->setContentsMargins(18, 14, 12, 12);
        headerRow->setSpacing(8);
    } else {
        headerRow->setContentsMargins(20, 18, 14, 14);
        headerRow->setSpacing(12);
    }
    if (!options.icon.isNull()) {
        m_iconTile = new IconTile(options.icon, options.iconBadge, m_header);
        headerRow->addWidget(m_iconTile, 0, headerAlign);
    }
    if (m_leading) {
        headerRow->addWidget(m_leading, 0, headerAlign);
    }
    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    if (m_toolbarHeader) {
        titles->addStretch(1);
    }
    m_title = new AppLabel(options.title,
                           m_toolbarHeader ? AppFonts::text(17, QFont::Bold) : AppFonts::dialogTitle(),
                           &AppThemeContext::appTextPrimary, m_header);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    titles->addWidget(m_title);
    if (options.titleDetail) {
        titles->addWidget(options.titleDetail);
    }
    if (!options.subtitle.isEmpty()) {
        auto* subtitleLabel =
            new AppLabel(options.subtitle, AppFonts::smallBody(), &AppThemeContext::appTextMuted, m_header);
        subtitleLabel->setObjectName(QStringLiteral("dialogSubtitle"));
        subtitleLabel->setElided(false);
        titles->addWidget(subtitleLabel);
    }
    titles->addStretch(1);
    headerRow->addLayout(titles, 1);
    if (m_trailing) {
        headerRow->addWidget(m_trailing, 0, headerAlign);
    }
    m_close = new AppIconAction(QStringLiteral("Закрыть"), AppIcons::close, std::move(options.closeAction),
                                false, false, 18, m_header);
    m_close->setObjectName(QStringLiteral("dialogClose"));
    if (!m_close->isEnabled()) {
        m_close->hide();
    }
    headerRow->addWidget(m_close, 0, headerAlign);
    outer->addWidget(m_header);

    if (options.bodyFills) {
        if (body) {
            outer->addWidget(body, 1);
            body->installEventFilter(this);
        }
    } else {
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("dialogBody"));
        // Not a stop of its own on the way through the controls; it still scrolls to the focused one.
        m_scroll->setFocusPolicy(Qt::NoFocus);
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        auto* bodyBox = new QWidget(m_scroll);
        bodyBox->setAutoFillBackground(false);
        auto* bodyLayout = new QVBoxLayout(bodyBox);
        bodyLayout->setContentsMargins(20, m_dividers ? 16 : 2, 20, m_dividers ? 16 : 18);
        bodyLayout->setSpacing(0);
        if (body) {
            bodyLayout->addWidget(body);
            body->installEventFilter(this);
        }
        bodyLayout->addStretch(0);
        bodyBox->installEventFilter(this);
        m_scroll->setWidget(bodyBox);
        // setWidget turns the fill on; the body stands on the dialog's panel.
        bodyBox->setAutoFillBackground(false);
        outer->addWidget(m_scroll, 1);
    }

    if (actions) {
        m_actions = new QWidget(this);
        auto* actionsBox = new QHBoxLayout(m_actions);
        actionsBox->setContentsMargins(20, m_dividers ? 14 : 4, 20, 18);
        actionsBox->addWidget(actions);
        actions->installEventFilter(this);
        outer->addWidget(m_actions);
    }
    new FocusRing(this);
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

void AppDialog::setTitle(const QString& title) {
    m_title->setText(title);
    setAccessibleName(title);
}

void AppDialog::setIcon(AppIcon icon) {
    if (auto* tile = static_cast<IconTile*>(m_iconTile)) {
        tile->setIcon(icon);
    }
}

QWidget* AppDialog::buttonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addStretch(1);
    for (QPushButton* button : buttons) {
        layout->addWidget(button);
    }
    return row;
}

QPushButton* AppDialog::footerCloseButton(AppButtonStyle::Kind kind) {
    QPushButton* button = AppButtonStyle::make(QStringLiteral("Закрыть"), kind);
    button->setAccessibleName(QStringLiteral("Закрыть окно"));
    return button;
}

int AppDialog::contentHeight(int width) const {
    const int border = m_ownPanel ? 2 : 0;
    const int inner = width - border;
    int height = border + heightFor(m_header, inner) + heightFor(m_actions, inner);
    // The frame's layout never gives the scrolling body less than the scroll area's least height,
    // however short its text: a frame measured from the text alone would take the difference from
    // the actions and cut the buttons off.
    if (m_scroll) {
        height += std::max(heightFor(m_scroll->widget(), inner), m_scroll->minimumSizeHint().height());
    } else if (m_body) {
        // As for the scrolling area: never less than the layout gives the body.
        height +=
            std::max({heightFor(m_body, inner), m_body->minimumSizeHint().height(), m_body->minimumHeight()});
    }
    return height;
}

QSize AppDialog::overlaySize(const QSize& hostSize, const QSize& available) const {
    const int width = std::min(available.width(), m_maxWidth);
    const int limit = static_cast<int>(std::floor(hostSize.height() * maxHeightShare));
    const int height = std::min({available.height(), limit, contentHeight(width)});
    return QSize(width, height);
}

void AppDialog::setOwnPanel(bool ownPanel) {
    m_ownPanel = ownPanel;
    // The margins keep the content off the panel's border; another frame's border is its own.
    const int margin = ownPanel ? 1 : 0;
    layout()->setContentsMargins(margin, margin, margin, margin);
    update();
}

void AppDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_ownPanel) {
        paintBoxDecoration(painter, QRectF(rect()), AppThemeContext::panelDecoration(radius));
    }
    if (m_dividers) {
        painter.setPen(QPen(AppThemeContext::appBorder(), 1));
        const int top = m_header->geometry().bottom() + 1;
        painter.drawLine(1, top, width() - 2, top);
        if (m_actions && !m_actions->isHidden()) {
            const int bottom = m_actions->geometry().top();
            painter.drawLine(1, bottom, width() - 2, bottom);
        }
    }
}

void AppDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Tab goes through the body, then the actions, then the controls of the header's accessories,
    // then the close button, whatever order the controls were made in; a toolbar header comes
    // first, as a toolbar is read before what it serves.
    const auto controlsOf = [](QWidget* root) {
        QList<QWidget*> out;
        // A header accessory may be one control.
        if (root && (root->focusPolicy() & Qt::TabFocus)) {
            out.append(root);
        }
        for (QWidget* w = root ? root->nextInFocusChain() : nullptr; w && w != root;
             w = w->nextInFocusChain()) {
            if (root->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) {
                out.append(w);
            }
        }
        return out;
    };
    QList<QWidget*> header = controlsOf(m_leading) + controlsOf(m_trailing);
    if (!m_close->isHidden()) {
        header.append(m_close);
    }
    const QList<QWidget*> content =
        controlsOf(m_scroll ? m_scroll->widget() : m_body) + controlsOf(m_actions);
    const QList<QWidget*> order = m_toolbarHeader ? header + content : content + header;
    for (qsizetype i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

void AppDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button && isAncestorOf(button)) {
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

bool AppDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // The content changed size: the layer fits the frame to it again.
        updateGeometry();
        if (parentWidget()) {
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(parentWidget(), &request);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
