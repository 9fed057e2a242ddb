/*
 * Shows collaborations, members, copyable values and load failures as themed widgets. The owner of
 * a widget pushes data in through its setter, which writes it into the labels; input comes back
 * through a button's clicked signal or a callback given at construction. The widgets keep what was
 * last set and talk to no service, so decisions such as whether a member is removable stay with
 * the caller. Setters may be called repeatedly on one widget, which lets a list reuse its rows.
 */
#include "components/collaborations/collaboration_views.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "widgets/app_button_style.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"
#include "widgets/app_painted.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace velmora {

QString shortConsumerKey(const QString& key) {
    // Shortening starts at 13 characters: "abcdefghijklm" becomes "abcdefgh…jklm". The result is
    // 13 characters long whatever the length of the key.
    if (key.size() <= 12) {
        return key;
    }
    return key.left(8) + QStringLiteral("…") + key.right(4);
}

QString avatarLetter(const QString& text) {
    if (text.isEmpty()) {
        return QStringLiteral("?");
    }
    // One QChar may be half of a surrogate pair, and an emoji or an accented letter may span
    // several, so the cut is made at the first grapheme boundary. Without a positive boundary, one
    // QChar is taken.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = graphemes.toNextBoundary();
    return text.left(end > 0 ? end : 1).toUpper();
}

QString collaborationRowSubtitle(const Collaboration& c) {
    // Three members and the key "abcdefghijklmnop" give "3 участн. · abcdefgh…mnop". The
    // abbreviated noun fits any count, so no plural form has to be chosen.
    return QString::number(c.membersCount) + QStringLiteral(" участн. · ") + shortConsumerKey(c.consumerKey);
}

// ---- CollaborationRow ----

CollaborationRow::CollaborationRow(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("collaborationRow"));
    setFocusPolicy(Qt::StrongFocus);
    // Ignored lets the list squeeze the row below the width of its labels, so a long name cannot
    // widen the column. The height is held at what sizeHint returns.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(12);
    m_avatar = new AppBadge(&AppThemeContext::appAccentSoft, &AppThemeContext::appAccent, 38, this);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    m_name =
        new AppLabel(QString(), AppFonts::text(14, QFont::DemiBold), &AppThemeContext::appTextPrimary, this);
    m_name->setObjectName(QStringLiteral("collaborationName"));
    top->addWidget(m_name);
    m_role = new AppLabel(QString(), AppFonts::smallBody(), &AppThemeContext::appTextMuted, this);
    m_role->setObjectName(QStringLiteral("collaborationRole"));
    top->addWidget(m_role, 0);
    top->addStretch(1);
    texts->addLayout(top);
    m_subtitle = new AppLabel(QString(), AppFonts::code(12), &AppThemeContext::appTextMuted, this);
    m_subtitle->setObjectName(QStringLiteral("collaborationSubtitle"));
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    auto* chevron = new AppBadge({}, &AppThemeContext::appTextMuted, 20, this);
    chevron->setIcon(AppIcons::chevronRight, 20);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    // The labels and badges would otherwise be the widgets under the pointer; with this attribute
    // the mouse events reach the button itself. The loop sees just the children that exist by now,
    // so it has to stay after the last one is created.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // paintEvent reads the colours from the theme at paint time, so a repaint is enough to follow
    // a change.
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

void CollaborationRow::setCollaboration(const Collaboration& c) {
    // An unchanged record costs no label updates. The name check covers the first call: a record
    // equal to the default m_collaboration would otherwise be skipped while the labels are still
    // blank.
    if (c == m_collaboration && !m_name->text().isEmpty()) {
        return;
    }
    m_collaboration = c;
    m_avatar->setText(avatarLetter(c.name));
    m_name->setText(c.name);
    m_role->setText(c.isOwner ? QStringLiteral("Владелец") : QStringLiteral("Участник"));
    m_role->setColorSource(c.isOwner ? AppLabel::ColorSource(&AppThemeContext::appAccent)
                                     : AppLabel::ColorSource(&AppThemeContext::appTextMuted));
    m_subtitle->setText(collaborationRowSubtitle(c));
    // Built from the role and subtitle labels, so it must come after both are set. A screen reader
    // then gets the whole card as one phrase: name, role, member count and short key.
    setAccessibleName(c.name + QStringLiteral(", ") + m_role->text() + QStringLiteral(", ") +
                      m_subtitle->text());
}

QSize CollaborationRow::sizeHint() const {
    // Supplies the height for the Fixed vertical policy; the width in it carries no weight because
    // the horizontal policy is Ignored.
    return layout()->sizeHint();
}

void CollaborationRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    BoxDecoration box;
    // isDown keeps the card highlighted while it is pressed from the keyboard with the pointer
    // elsewhere.
    box.color =
        underMouse() || isDown() ? AppThemeContext::appSurfaceHover() : AppThemeContext::appPanelAlt();
    box.borderColor = hasFocus() ? AppThemeContext::appAccent() : AppThemeContext::appBorder();
    box.borderWidth = hasFocus() ? 2 : 1;
    box.radius = 14;
    paintBoxDecoration(p, QRectF(rect()), box);
}

void CollaborationRow::keyPressEvent(QKeyEvent* event) {
    // The base class leaves Space to press and release the button; Return and Enter are added
    // here. click() emits clicked, so the keyboard takes the same path as the mouse, and returning
    // at once keeps the base class from handling the key as well.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- MemberRow ----

MemberRow::MemberRow(std::function<void(const CollaborationMember&)> remove, QWidget* parent)
    : QWidget(parent), m_onRemove(std::move(remove)) {
    setObjectName(QStringLiteral("memberRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(10);
    m_avatar = new AppBadge(&AppThemeContext::appAccentSoft, &AppThemeContext::appAccent, 30, this);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    m_login = new AppLabel(QString(), AppFonts::body(), &AppThemeContext::appTextPrimary, this);
    m_login->setObjectName(QStringLiteral("memberLogin"));
    row->addWidget(m_login, 1);
    m_owner =
        new AppLabel(QStringLiteral("владелец"), AppFonts::smallBody(), &AppThemeContext::appAccent, this);
    m_owner->setObjectName(QStringLiteral("memberOwner"));
    row->addWidget(m_owner, 0);
    m_remove = new AppIconAction(
        QStringLiteral("Исключить"), AppIcons::personRemove,
        [this] {
            // m_member is read at the click, so a row reused for another member reports the latest
            // one. The callback gets a reference into this row, which the next setMember
            // overwrites. Calling an empty std::function would throw, hence the check.
            if (m_onRemove) {
                m_onRemove(m_member);
            }
        },
        true, false, 18, this);
    m_remove->setObjectName(QStringLiteral("memberRemove"));
    row->addWidget(m_remove, 0);
    // 46 is the badge's 30 plus the 8 px margins above and below, so a row whose remove button is
    // hidden is no lower than that.
    setMinimumHeight(46);
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

void MemberRow::setMember(const CollaborationMember& member, bool removable) {
    m_member = member;
    m_avatar->setText(avatarLetter(member.login));
    m_login->setText(member.login);
    // A hidden label or button gives up its place in the layout, and the login, which has the
    // stretch, takes the width.
    m_owner->setVisible(member.isOwner);
    m_remove->setVisible(removable);
    // The login is part of the button's name, so that the remove buttons of different rows can be
    // told apart by a screen reader.
    m_remove->setAccessibleName(QStringLiteral("Исключить ") + member.login);
    setAccessibleName(member.login + (member.isOwner ? QStringLiteral(", владелец") : QString()));
}

void MemberRow::setDivider(bool divider) {
    m_divider = divider;
    update();
}

void MemberRow::paintEvent(QPaintEvent*) {
    if (m_divider) {
        QPainter p(this);
        p.setPen(QPen(AppThemeContext::appBorder(), 1));
        // Drawn on the row's own top pixel line, inset by 12 px at both ends, so the list needs no
        // spacing between rows for it.
        p.drawLine(12, 0, width() - 12, 0);
    }
}

// ---- InfoCard ----

InfoCard::InfoCard(const QString& caption, std::function<void(const QString&)> copy, QWidget* parent)
    : AppTintPanel(&AppThemeContext::appPanelAlt, &AppThemeContext::appBorder, 12, parent),
      m_caption(caption) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 8, 12);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->addWidget(new AppLabel(caption, AppFonts::label(), &AppThemeContext::appTextMuted, this), 1);
    // The value label does not exist yet at this point; the action reads it when clicked, by which
    // time the constructor has finished. The callback may be empty, and an owner can install its
    // own action through copyButton().
    m_copy = new AppIconAction(
        QStringLiteral("Копировать"), AppIcons::copy,
        [this, copy = std::move(copy)] {
            if (copy) {
                copy(m_value->text());
            }
        },
        false, false, 16, this);
    m_copy->setAccessibleName(QStringLiteral("Копировать: ") + caption);
    top->addWidget(m_copy, 0);
    column->addLayout(top);
    m_value = new AppLabel(QString(), AppFonts::code(12.5), &AppThemeContext::appTextPrimary, this);
    // A key or link must be readable in full, so it wraps over several lines instead of being cut.
    m_value->setElided(false);
    m_value->setWordWrap(true);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_value);
}

void InfoCard::setValue(const QString& value) {
    // A text without natural breaks still wraps.
    m_value->setText(value);
    m_value->setAccessibleName(m_caption + QStringLiteral(": ") + value);
}

QString InfoCard::value() const {
    // The label is the sole store of the value, so what is copied is what is shown.
    return m_value->text();
}

// ---- CollaborationErrorState ----

CollaborationErrorState::CollaborationErrorState(const QString& title, std::function<void()> retry,
                                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("collaborationError"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    // This stretch and the one after the button share the spare height and keep the group in the
    // middle.
    column->addStretch(1);
    auto* icon = new AppBadge({}, &AppThemeContext::appDanger, 36, this);
    icon->setIcon(AppIcons::errorOutline, 32);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* heading = new AppLabel(title, AppFonts::mediumTitle(), &AppThemeContext::appTextPrimary, this);
    heading->setElided(false);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    m_text = new AppLabel(QString(), AppFonts::body(), &AppThemeContext::appTextMuted, this);
    m_text->setObjectName(QStringLiteral("collaborationErrorText"));
    m_text->setElided(false);
    m_text->setAlignment(Qt::AlignCenter);
    column->addWidget(m_text);
    m_retry = AppButtonStyle::make(QStringLiteral("Повторить"), AppButtonStyle::Kind::secondary, this);
    m_retry->setObjectName(QStringLiteral("collaborationRetry"));
    AppButtonStyle::themedIcon(m_retry, AppIcons::refresh, 16, &AppThemeContext::appTextPrimary);
    // An empty retry is allowed: the button then does nothing by itself, and an owner can connect
    // to retryButton() instead.
    connect(m_retry, &QPushButton::clicked, this, [retry = std::move(retry)] {
        if (retry) {
            retry();
        }
    });
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void CollaborationErrorState::setError(const QString& text) {
    m_text->setText(text);
}

QString CollaborationErrorState::error() const {
    return m_text->text();
}

} // namespace velmora
