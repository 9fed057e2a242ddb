/*
 * Provides the small widgets that the cloud sync dialogs are put together from. The key box and
 * the labels are returned without a parent and belong to whoever adds them to a layout. Colours
 * are passed as functions, which lets a widget ask for the current one when the theme changes.
 */
#include "components/sync/cloud_dialog_parts.h"

#include "theme/app_palette.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "theme/theme_style_sheet.h"
#include "widgets/app_dialog.h"
#include "widgets/app_label.h"
#include "widgets/app_modal.h"
#include "widgets/app_painted.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

QWidget* keyTextBox(const QString& displayForm) {
    auto* box = new AppTintPanel(&AppThemeContext::appCodeBackground, {}, 10);
    box->setObjectName(QStringLiteral("keyTextBox"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(14, 12, 14, 12);
    auto* text = wrappingLabel(displayForm, AppFonts::code(13), &AppThemeContext::appCodeText,
                               QStringLiteral("keyText"));
    // Keyboard selection needs focus as well, hence the focus policy below.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFocusPolicy(Qt::StrongFocus);
    text->setAccessibleName(QStringLiteral("Текст ключа синхронизации"));
    // The name says what the text is, and the key itself goes into the description.
    text->setAccessibleDescription(displayForm);
    layout->addWidget(text);
    return box;
}

IconView::IconView(AppIcon icon, int size, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_color(std::move(color)) {
    setFixedSize(size, size);
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

// The size stays as constructed, so changing the icon never moves the layout around it.
void IconView::setIcon(AppIcon icon, std::function<QColor()> color) {
    m_icon = icon;
    m_color = std::move(color);
    update();
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_icon.paint(p, QRectF(rect()), m_color());
}

// The label has no parent until a layout adopts it.
AppLabel* wrappingLabel(const QString& text, const QFont& font, std::function<QColor()> color,
                        const QString& objectName) {
    auto* label = new AppLabel(text, font, std::move(color));
    label->setElided(false);
    label->setObjectName(objectName);
    return label;
}

} // namespace velmora
