/*
 * Shows a consumer key with two ways to copy it, and passes on requests for the sessions list and
 * for logout. The builder given to the guard service constructs the dialog; makeParts creates the
 * card and footer first, then the private constructor hands them to AppDialog and connects them.
 * Both copy controls end in copyKey, which reads the stored inputs. The sessions callback leaves
 * the dialog open, while the logout callback runs after dismissal.
 */
#include "components/account/key_modal.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_button_style.h"
#include "widgets/app_clipboard.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"
#include "widgets/app_painted.h"
#include "widgets/modal_guard_service.h"
#include "widgets/toast_center.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

// The widgets the private constructor needs after AppDialog has taken body and actions. The
// buttons and the icon are already laid out inside those two and are listed again only to be
// wired.
struct KeyModal::Parts {
    QWidget* body;
    QWidget* actions;
    QPushButton* sessions;
    QPushButton* closeFooter;
    QPushButton* copy;
    QPushButton* logout;
    AppIconAction* copyIcon;
};

// Takes just the key, since no callback can be connected before the dialog exists. An absent key
// changes the text and its colour; the layout stays the same.
KeyModal::Parts KeyModal::makeParts(const std::optional<QString>& key) {
    Parts parts{};
    // The key card: its heading, then the key in a box beside the copy icon.
    auto* card = new AppTintPanel(&AppThemeContext::appPanelAlt, &AppThemeContext::appBorder, 12);
    card->setObjectName(QStringLiteral("keyCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto* glyph = new AppBadge({}, &AppThemeContext::appAccent, 18);
    glyph->setIcon(AppIcons::key, 16);
    heading->addWidget(glyph);
    heading->addWidget(
        new AppLabel(QStringLiteral("Ваш Consumer Key"), AppFonts::label(), &AppThemeContext::appTextPrimary),
        1);
    column->addLayout(heading);

    auto* box = new AppTintPanel(&AppThemeContext::appPanel, &AppThemeContext::appBorder, 10);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(14, 10, 8, 10);
    boxRow->setSpacing(8);
    // The placeholder is for display and for the spoken name. copyKey reads the optional itself,
    // so the placeholder cannot reach the clipboard.
    const QString shown = key.value_or(QStringLiteral("Ключ не найден"));
    auto* value = new AppLabel(shown, QFont(QStringLiteral("monospace"), 13),
                               key ? AppLabel::ColorSource(&AppThemeContext::appTextPrimary)
                                   : AppLabel::ColorSource(&AppThemeContext::appTextMuted));
    value->setObjectName(QStringLiteral("keyValue"));
    value->setElided(false);
    // A key can be wider than the box, so it wraps instead of being cut off; the user has to be
    // able to read the whole of it.
    value->setWordWrap(true);
    // Selection by mouse and by keyboard gives a way to copy by hand that does not depend on
    // copyKey.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    value->setAccessibleName(QStringLiteral("Ваш Consumer Key: ") + shown);
    boxRow->addWidget(value, 1);
    // The empty action is a placeholder: the real one needs the dialog, so the private constructor
    // sets it through setAction.
    parts.copyIcon = new AppIconAction(
        QStringLiteral("Скопировать ключ"), AppIcons::copy, [] {}, false, false, 18);
    parts.copyIcon->setObjectName(QStringLiteral("keyCopyIcon"));
    boxRow->addWidget(parts.copyIcon, 0, Qt::AlignVCenter);
    column->addWidget(box);
    parts.body = card;

    // The footer: sessions, then close and copy side by side, then logout.
    auto* actions = new QWidget;
    // Three rows from top to bottom, the middle one holding two buttons of equal width.
    auto* footer = new QVBoxLayout(actions);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(10);
    parts.sessions = new QPushButton(QStringLiteral("Активные сессии"));
    parts.sessions->setObjectName(QStringLiteral("keySessions"));
    AppButtonStyle::outlinedIn(parts.sessions, &AppThemeContext::appAccent);
    AppButtonStyle::themedIcon(parts.sessions, AppIcons::devices, 18, &AppThemeContext::appAccent);
    footer->addWidget(parts.sessions);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(10);
    parts.closeFooter = AppDialog::footerCloseButton();
    parts.closeFooter->setObjectName(QStringLiteral("keyClose"));
    parts.copy = AppButtonStyle::make(QStringLiteral("Копировать"), AppButtonStyle::Kind::primary);
    parts.copy->setObjectName(QStringLiteral("keyCopy"));
    AppButtonStyle::themedIcon(parts.copy, AppIcons::copy, 16, &AppThemeContext::appOnAccent);
    pair->addWidget(parts.closeFooter, 1);
    pair->addWidget(parts.copy, 1);
    footer->addLayout(pair);
    parts.logout = new QPushButton(QStringLiteral("Выйти из аккаунта"));
    parts.logout->setObjectName(QStringLiteral("keyLogout"));
    AppButtonStyle::outlinedIn(parts.logout, &AppThemeContext::appDanger);
    footer->addWidget(parts.logout);
    // One minimum height for the four buttons, which come from different factories and styles, so
    // that the rows line up.
    for (QPushButton* button : {parts.sessions, parts.closeFooter, parts.copy, parts.logout}) {
        button->setMinimumHeight(40);
    }
    parts.actions = actions;
    return parts;
}

// Passes copies, because makeParts reads inputs.consumerKey in the same argument list and a move
// could empty it first.
KeyModal::KeyModal(KeyModalInputs inputs, ModalController<bool> modal, QWidget* parent)
    : KeyModal(inputs, modal, parent, makeParts(inputs.consumerKey)) {}

// closeAction copies modal while the base class is being initialised, before m_modal moves from
// it. The body below uses m_inputs and m_modal, as the parameters are moved from by then.
KeyModal::KeyModal(KeyModalInputs inputs, ModalController<bool> modal, QWidget* parent, Parts parts)
    : AppDialog({.title = QStringLiteral("Consumer Key"),
                 .body = parts.body,
                 .icon = AppIcons::key,
                 .iconBadge = true,
                 .subtitle = QStringLiteral("Ваш уникальный ключ для доступа к API"),
                 .actions = parts.actions,
                 .maxWidth = 600,
                 .closeAction = [modal] { modal.dismiss(); },
                 .dividers = true},
                parent),
      m_inputs(std::move(inputs)), m_modal(std::move(modal)), m_sessions(parts.sessions),
      m_closeFooter(parts.closeFooter), m_copy(parts.copy), m_logout(parts.logout),
      m_copyIcon(parts.copyIcon) {
    setObjectName(QStringLiteral("keyModal"));
    // Replaces the empty action from makeParts, so the icon and the copy button share one path and
    // show the same toasts.
    m_copyIcon->setAction([this] { copyKey(); });
    connect(m_copy, &QPushButton::clicked, this, &KeyModal::copyKey);
    connect(m_closeFooter, &QPushButton::clicked, this, [this] { m_modal.dismiss(); });
    connect(m_sessions, &QPushButton::clicked, this, [this] {
        // The key dialog stays open below the sessions dialog.
        if (m_inputs.openSessions) {
            m_inputs.openSessions();
        }
    });
    connect(m_logout, &QPushButton::clicked, this, [this] {
        // This dialog closes first; the logout asks and reports on its own.
        const std::function<void()> logout = m_inputs.logout;
        m_modal.dismiss();
        if (logout) {
            logout();
        }
    });
    // Focus given to the dialog goes to the copy button, so the key can be copied from the
    // keyboard straight away.
    setFocusProxy(m_copy);
}

void KeyModal::copyKey() {
    // The copy controls stay enabled without a key, so this check is what makes the click do
    // nothing, with no toast.
    if (!m_inputs.consumerKey) {
        return;
    }
    // The success toast depends on the result of the clipboard call, so a refused write is
    // reported as an error.
    if (AppClipboard::setText(*m_inputs.consumerKey)) {
        ToastWidget::show(this, QStringLiteral("Ключ скопирован"), ToastType::success);
    } else {
        ToastWidget::show(this, QStringLiteral("Ошибка копирования"), ToastType::error);
    }
}

// Not a coroutine: the dialog's inputs move into the builder, not into a coroutine frame.
QCoro::Task<std::optional<bool>> openKeyModal(QWidget* context, KeyModalInputs inputs) {
    ModalOptions options;
    options.name = QStringLiteral("Consumer Key");
    options.blurBackdrop = true;
    // The guard key identifies this dialog to the service and differs from that of the sessions
    // dialog, which is opened on top of it. The builder's captured inputs are const, so the
    // constructor gets a copy.
    return ModalGuardService::showGuarded<bool>(
        context, QString::fromLatin1(KeyModal::kGuardKey),
        [inputs = std::move(inputs)](ModalController<bool> modal) -> QWidget* {
            return new KeyModal(inputs, std::move(modal));
        },
        std::move(options));
}

} // namespace velmora
