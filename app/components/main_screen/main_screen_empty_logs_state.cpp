/*
 * Builds a centred column of tile, title, text and note once, and afterwards changes only the
 * wording. setState stores a new state and refresh derives from it both the visible labels and the
 * accessible name and description, so the two cannot drift apart. The small painted widgets read
 * the theme's colours each time they paint, and a theme change therefore costs them only a
 * repaint.
 */
#include "components/main_screen/main_screen_empty_logs_state.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_accessible.h"
#include "widgets/app_icon.h"
#include "widgets/app_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The accent-soft tile with the prompt glyph in the code font.
class PromptTile : public QWidget {
public:
    explicit PromptTile(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("emptyLogsTile"));
        setFixedSize(MainScreenEmptyLogsState::kTileSize, MainScreenEmptyLogsState::kTileSize);
        AppThemeContext::onThemeChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The tile is filled without an outline; the pen set further down is for the glyph alone.
        p.setPen(Qt::NoPen);
        p.setBrush(AppThemeContext::appAccentSoft());
        p.drawRoundedRect(QRectF(rect()), 18, 18);
        p.setFont(AppFonts::code(24, QFont::DemiBold));
        p.setPen(AppThemeContext::appAccent());
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral(">_"));
    }
};

class InfoIcon : public QWidget {
public:
    explicit InfoIcon(QWidget* parent) : QWidget(parent) {
        setFixedSize(16, 16);
        AppThemeContext::onThemeChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        AppIcons::info.paint(p, QRectF(rect()), AppThemeContext::appTextMuted());
    }
};

// The note's band: a soft panel behind the icon and the text.
class NoteBand : public QWidget {
public:
    // Sets no size of its own: the layout placed on it, with its margins around the icon and the
    // text, decides how large the band is.
    explicit NoteBand(QWidget* parent) : QWidget(parent) {
        AppThemeContext::onThemeChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppThemeContext::appBorder(), 1));
        p.setBrush(AppThemeContext::appPanelAlt());
        // The half-pixel inset puts the centre of the 1-pixel border on pixel centres, so it stays
        // sharp and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// Screen readers meet the state as a group named by its title, not as loose labels.
QAccessibleInterface* groupFactory(const QString& key, QObject* object) {
    // Qt passes the class name with its namespace as the key, so renaming or moving the class
    // means changing this string too. The widget check comes before the static_cast that depends
    // on it.
    if (key == QLatin1String("velmora::MainScreenEmptyLogsState") && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    }
    // A null answer lets Qt go on to other factories for objects of other classes.
    return nullptr;
}

} // namespace

MainScreenEmptyLogsState::MainScreenEmptyLogsState(QWidget* parent) : QWidget(parent) {
    AppAccessible::installFactory(&groupFactory);
    setObjectName(QStringLiteral("emptyLogsState"));

    m_column = new QWidget(this);
    m_column->setMaximumWidth(kMaxWidth);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new PromptTile(m_column), 0, Qt::AlignHCenter);
    // Adds to the layout's spacing of 10, so 16 pixels separate the tile from the title.
    column->addSpacing(6);
    m_title = new AppLabel(QString(), AppFonts::largeTitle(), &AppThemeContext::appTextPrimary, m_column);
    m_title->setObjectName(QStringLiteral("emptyLogsTitle"));
    m_title->setElided(false);
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title);
    m_text = new AppLabel(QString(), AppFonts::body(), &AppThemeContext::appTextSecondary, m_column);
    m_text->setObjectName(QStringLiteral("emptyLogsText"));
    m_text->setElided(false);
    m_text->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_text);
    column->addSpacing(6);

    auto* noteRow = new NoteBand(m_column);
    auto* noteLayout = new QHBoxLayout(noteRow);
    noteLayout->setContentsMargins(12, 9, 12, 9);
    noteLayout->setSpacing(8);
    noteLayout->addWidget(new InfoIcon(noteRow), 0, Qt::AlignTop);
    // The note does not depend on the state, so it is set once here and refresh leaves the label
    // alone.
    m_note = new AppLabel(note(), AppFonts::text(12.5), &AppThemeContext::appTextMuted, noteRow);
    m_note->setObjectName(QStringLiteral("emptyLogsNote"));
    m_note->setElided(false);
    noteLayout->addWidget(m_note, 1);
    column->addWidget(noteRow);

    auto* centre = new QHBoxLayout();
    centre->setContentsMargins(16, 16, 16, 16);
    centre->addStretch(1);
    // The large stretch gives the column nearly all the width until it reaches its maximum; the
    // rest then goes to the two sides equally. In a widget 1000 wide, 968 remain inside the
    // margins: 420 for the column and 274 on each side.
    centre->addWidget(m_column, 100);
    centre->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    outer->addLayout(centre);
    outer->addStretch(1);
    // Called directly because setState would return early for a state equal to the default one,
    // leaving the labels empty.
    refresh();
}

void MainScreenEmptyLogsState::setState(const State& state) {
    if (state == m_state) {
        return;
    }
    m_state = state;
    refresh();
}

QString MainScreenEmptyLogsState::title() const {
    // A lost connection outranks the kind of source. text() tests in the same order, so the title
    // and the text describe the same case.
    if (!m_state.isConnected) {
        return QStringLiteral("Нет соединения с сервером");
    }
    return m_state.isOwnSource ? QStringLiteral("Ожидаем первое сообщение")
                               : QStringLiteral("В коллаборации пока нет событий");
}

QString MainScreenEmptyLogsState::text() const {
    if (!m_state.isConnected) {
        return QStringLiteral("Проверьте статус соединения и повторите попытку.");
    }
    if (m_state.isOwnSource) {
        return QStringLiteral("Отправьте лог из приложения на POST /sendmess — он появится здесь сразу.");
    }
    // Joined with + and not with arg, so a "%1" in the source's name needs no special care. The
    // name is used only in this case.
    return QStringLiteral("Отправьте лог с ключом коллаборации «") + m_state.sourceName +
           QStringLiteral("» — он появится у всех участников сразу.");
}

QString MainScreenEmptyLogsState::note() {
    return QStringLiteral("История не хранится на сервере — держите клиент открытым.");
}

void MainScreenEmptyLogsState::refresh() {
    m_title->setText(title());
    m_text->setText(text());
    setAccessibleName(title());
    // The text and the note are both full sentences, so a space is enough to join them for a
    // screen reader.
    setAccessibleDescription(text() + u' ' + note());
}

} // namespace velmora
