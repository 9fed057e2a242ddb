/*
 * Builds a large read-only view of one message and puts it on a modal layer. The static show opens
 * the layer and hands it a new view together with a callback that dismisses that layer; both close
 * buttons run this callback. The constructor builds the widgets once, then a restyle function
 * colours them at once and again on a theme change. The copy button has two looks driven by one
 * flag: copy sets it and starts a delay, and the end of the delay clears it.
 */
#include "components/console/fullscreen_view.h"

#include "models/code_lines.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_button_style.h"
#include "widgets/app_clipboard.h"
#include "widgets/app_dialog.h"
#include "widgets/app_icon.h"
#include "widgets/overlay_host.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

FullscreenView::FullscreenView(MessagePtr message, std::function<void()> close, UiTimers& timers,
                               QWidget* parent)
    : QFrame(parent), m_message(std::move(message)), m_copiedDelay(timers, [this] {
          // The flag is cleared before updateCopy, which reads it to choose the label and icon.
          m_copied = false;
          updateCopy();
      }) {
    setObjectName(QStringLiteral("fullscreenView"));
    setAccessibleName(QStringLiteral("Сообщение"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    auto* tag = new QLabel(m_message->module().value_or(QStringLiteral("Unknown")));
    tag->setObjectName(QStringLiteral("fullscreenModule"));
    // Plain text is forced here and on the time: by default a QLabel guesses the format, and a
    // module name that looks like markup would be rendered as such.
    tag->setTextFormat(Qt::PlainText);
    tag->setFont(AppFonts::text(13, QFont::DemiBold));
    auto* time = new QLabel(m_message->formattedTime());
    time->setTextFormat(Qt::PlainText);
    time->setFont(AppFonts::code(12));
    titles->addWidget(tag, 0, Qt::AlignLeft);
    titles->addWidget(time);
    header->addLayout(titles);
    header->addStretch();
    auto* closeTop = new QPushButton;
    closeTop->setObjectName(QStringLiteral("fullscreenCloseIcon"));
    closeTop->setToolTip(QStringLiteral("Закрыть"));
    closeTop->setAccessibleName(QStringLiteral("Закрыть"));
    closeTop->setFlat(true);
    // The view is the context object, so the connection ends with it. The callback is copied into
    // this connection and into the footer button's.
    connect(closeTop, &QPushButton::clicked, this, close);
    header->addWidget(closeTop, 0, Qt::AlignTop);
    layout->addLayout(header);

    auto* body = new QPlainTextEdit;
    body->setObjectName(QStringLiteral("fullscreenText"));
    body->setAccessibleName(QStringLiteral("Текст сообщения"));
    body->setReadOnly(true);
    // Set after setReadOnly, which replaces the interaction flags itself; in the other order
    // selecting by keyboard would be lost.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono(QStringLiteral("monospace"));
    // The hint makes Qt look for a fixed-width font where no family is named "monospace".
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    body->setFont(mono);
    body->setPlainText(JsonHelper::formatContent(m_message->displayContent()));
    layout->addWidget(body, 1);

    auto* footer = new QHBoxLayout;
    footer->addStretch();
    m_copy = AppButtonStyle::make(QStringLiteral("Копировать"), AppButtonStyle::Kind::secondary);
    m_copy->setObjectName(QStringLiteral("fullscreenCopy"));
    connect(m_copy, &QPushButton::clicked, this, &FullscreenView::copy);
    QPushButton* closeButton = AppDialog::footerCloseButton(AppButtonStyle::Kind::primary);
    closeButton->setObjectName(QStringLiteral("fullscreenClose"));
    connect(closeButton, &QPushButton::clicked, this, close);
    footer->addWidget(m_copy);
    footer->addWidget(closeButton);
    layout->addLayout(footer);
    // Every colour is set again when the theme changes while the view is open.
    const auto restyle = [this, tag, time, closeTop, body, closeButton] {
        tag->setStyleSheet(
            QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 10px;")
                .arg(AppThemeContext::appOnAccent().name(), AppThemeContext::appAccent().name()));
        time->setStyleSheet(QStringLiteral("color: %1;").arg(AppThemeContext::appTextMuted().name()));
        closeTop->setIcon(AppIcons::close.icon(20, AppThemeContext::appTextSecondary()));
        body->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                                           " border-radius: 8px; padding: 10px; }")
                                .arg(AppThemeContext::appCodeBackground().name(),
                                     AppThemeContext::appCodeText().name(),
                                     AppThemeContext::appBorder().name()));
        closeButton->setIcon(AppIcons::close.icon(18, AppThemeContext::appOnAccent()));
        // Needs m_copy, so restyle can't run before the footer is built. It also keeps the
        // "copied" look if the theme changes during the delay.
        updateCopy();
        // The selector names this object because QLabel and QPlainTextEdit are QFrames as well; a
        // bare QFrame rule would give them the border too.
        setStyleSheet(
            QStringLiteral(
                "QFrame#fullscreenView { background: %1; border: 1px solid %2; border-radius: 16px; }")
                .arg(AppThemeContext::appPanel().name(), AppThemeContext::appBorder().name()));
    };
    restyle();
    AppThemeContext::onThemeChanged(this, restyle);
}

// Takes nine tenths of the host in whole pixels, rounded down: a host of 1280 by 805 gives 1152 by
// 724. The available size is ignored.
QSize FullscreenView::overlaySize(const QSize& hostSize, const QSize&) const {
    return QSize(hostSize.width() * 9 / 10, hostSize.height() * 9 / 10);
}

void FullscreenView::updateCopy() {
    m_copy->setText(m_copied ? QStringLiteral("Скопировано") : QStringLiteral("Копировать"));
    m_copy->setIcon(
        (m_copied ? AppIcons::check : AppIcons::copy)
            .icon(18, m_copied ? AppThemeContext::appSuccess() : AppThemeContext::appTextSecondary()));
}

// Copies the message's content as it is, not the formatted text in the body. A press while the
// mark is on copies again but does not restart the delay, so the mark goes 2000 ms after the first
// press.
void FullscreenView::copy() {
    AppClipboard::setText(m_message->displayContent());
    if (m_copied) {
        return;
    }
    m_copied = true;
    updateCopy();
    m_copiedDelay.start(kCopiedMs);
}

// Does nothing when the context has no overlay host.
void FullscreenView::show(QWidget* context, const MessagePtr& message, UiTimers& timers) {
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        return;
    }
    ModalOptions options;
    // A dialog called by its title, the message's module; its time says the rest.
    options.name = message->module().value_or(QStringLiteral("Unknown"));
    options.blurBackdrop = true;
    options.insets = QMargins(0, 0, 0, 0);
    ModalLayer* layer = host->openLayer(std::move(options));
    layer->setAccessibleDescription(message->formattedTime());
    // The close callback can't hold the layer by a raw pointer: the layer may be gone when a
    // button calls it. The guard turns that call into a no-op.
    QPointer<ModalLayer> guard(layer);
    layer->setCard(new FullscreenView(
        message,
        [guard] {
            if (guard) {
                guard->dismiss();
            }
        },
        timers));
}

} // namespace velmora
