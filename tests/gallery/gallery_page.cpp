/*
 * Assembles the gallery's main page and a sample dialog body from the kit's widgets with fixed
 * sample content. Small builders each return one parentless widget, and buildPage places them in
 * panel cards inside a scroll area next to the sidebar; adding a widget to a layout is what gives
 * it a parent. The callbacks are mostly empty, but the sidebar rows really change their selection
 * and the code block restyles itself on a theme change. The code block builder serves both the
 * page and the dialog body and makes a new widget per call.
 */
#include "gallery_page.h"

#include "theme/app_palette.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_action_menu.h"
#include "widgets/app_button_style.h"
#include "widgets/app_combo_box.h"
#include "widgets/app_empty_state.h"
#include "widgets/app_form_row.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_item_tile.h"
#include "widgets/app_label.h"
#include "widgets/app_method_chip.h"
#include "widgets/app_panels.h"
#include "widgets/app_section.h"
#include "widgets/app_switch.h"
#include "widgets/app_text_field.h"
#include "widgets/theme_toggle.h"
#include "widgets/toast_center.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

#include <memory>

namespace velmora::gallery {

namespace {

// Lays the given widgets out from left to right, and the box becomes their parent through the
// layout. The trailing stretch takes the spare width, so the widgets stay at the left instead of
// spreading out.
QWidget* rowOf(QList<QWidget*> views) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (QWidget* v : views) {
        row->addWidget(v);
    }
    row->addStretch(1);
    return box;
}

QWidget* buttons() {
    using K = AppButtonStyle::Kind;
    QList<QWidget*> row;
    const std::pair<const char*, K> kinds[] = {{"Сохранить", K::primary},  {"Отмена", K::secondary},
                                               {"Подробнее", K::ghost},    {"Войти", K::filled},
                                               {"Загрузить", K::outlined}, {"Сбросить", K::text}};
    for (const auto& [text, kind] : kinds) {
        row << AppButtonStyle::make(QString::fromUtf8(text), kind);
    }
    // The table above holds only a text and a kind, so the disabled button is made apart. It uses
    // the primary kind, which allows a direct comparison with the enabled one.
    auto* disabled = AppButtonStyle::make(QStringLiteral("Опубликовать"), K::primary);
    disabled->setEnabled(false);
    row << disabled;
    return rowOf(row);
}

QWidget* chipsAndIcons() {
    QList<QWidget*> row;
    // One method is deliberately in lower case among the upper-case ones, so the row also shows
    // what the chip does with such input.
    for (const char* m : {"GET", "post", "PUT", "PATCH", "DELETE", "OPTIONS"}) {
        row << new AppMethodChip(QString::fromLatin1(m));
    }
    // This repeats GET with the chip's second argument set to true, so both forms of the same
    // method can be compared in one row.
    row << new AppMethodChip(QStringLiteral("GET"), true);
    row << new AppIconAction(QStringLiteral("Копировать"), AppIcons::copy, [] {});
    // The two trailing flags are varied over three actions: false and true for the pinned one,
    // true alone for the delete, and both true for deleting the selection. With the plain copy
    // action before them, the four combinations stand side by side.
    row << new AppIconAction(
        QStringLiteral("Закреплено"), AppIcons::pushPin, [] {}, false, true);
    row << new AppIconAction(
        QStringLiteral("Удалить"), AppIcons::deleteOutline, [] {}, true);
    row << new AppIconAction(
        QStringLiteral("Удалить выбранное"), AppIcons::deleteOutline, [] {}, true, true);
    // Unlike its neighbours, this action is created without a callback.
    row << new AppIconAction(QStringLiteral("Синхронизировать"), AppIcons::sync);
    // The middle entry has an empty callback where the others have a lambda that does nothing, so
    // the menu also covers an entry with nothing to call. The last flag is true only for the
    // delete entry.
    row << new AppActionMenu({{QStringLiteral("Изменить"), AppIcons::edit, [] {}, false},
                              {QStringLiteral("Дублировать"), AppIcons::copy, {}, false},
                              {QStringLiteral("Удалить"), AppIcons::deleteOutline, [] {}, true}},
                             QStringLiteral("Действия"), AppIcons::moreVert);
    // The object name makes this menu findable with findChild. It is applied to the last element,
    // so anything appended between the menu and this line would receive the name instead.
    row.last()->setObjectName(QStringLiteral("galleryMenu"));
    return rowOf(row);
}

// Shows Qt's plain inputs first and the kit's own text fields below them, paired in form rows. The
// plain inputs have no visible label, so they get accessible names for screen readers.
QWidget* form() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* name = new QLineEdit(QStringLiteral("Получить пользователя"));
    name->setAccessibleName(QStringLiteral("Название"));
    auto* path = new QLineEdit;
    path->setPlaceholderText(QStringLiteral("/api/v1/users/{id}"));
    path->setAccessibleName(QStringLiteral("Путь"));
    auto* bad = new QLineEdit(QStringLiteral("не число"));
    bad->setAccessibleName(QStringLiteral("Лимит"));
    // A stylesheet can select on this dynamic property. Setting it before the widget is first
    // shown means the style is resolved with the value in place; changing it later would need the
    // widget to be polished again.
    bad->setProperty("error", true);
    // The number beside a field is its weight in the row: name and path are paired 2 to 1, while
    // the other rows use 1 to 1.
    column->addWidget(new AppFormRow({{name, 2}, {path, 1}}));
    auto* method = new AppComboBox;
    method->setAccessibleName(QStringLiteral("Метод запроса"));
    method->addItems({QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("DELETE")});
    column->addWidget(new AppFormRow({{method, 1}, {bad, 1}}));
    auto* check = new QCheckBox(QStringLiteral("Обязательное поле"));
    check->setChecked(true);
    auto* progress = new QProgressBar;
    // The default range of a progress bar is 0 to 100, so 62 fills it to 62 percent. The text is
    // hidden, leaving only the bar.
    progress->setValue(62);
    progress->setTextVisible(false);
    auto* on = new AppSwitch;
    on->setChecked(true);
    on->setAccessibleName(QStringLiteral("Включено"));
    auto* off = new AppSwitch;
    off->setAccessibleName(QStringLiteral("Выключено"));
    auto* disabled = new AppSwitch;
    disabled->setAccessibleName(QStringLiteral("Недоступно"));
    disabled->setChecked(true);
    disabled->setEnabled(false);
    column->addWidget(rowOf({check, progress, on, off, disabled}));

    // The kit's text fields: label, icon, password, code font, growing lines, inline error.
    auto* login = new AppTextField({.label = QStringLiteral("Логин"), .icon = AppIcons::person});
    login->setText(QStringLiteral("anna"));
    auto* password = new AppTextField(
        {.label = QStringLiteral("Пароль"), .kind = AppTextFieldKind::password, .icon = AppIcons::lock});
    password->setText(QStringLiteral("secret"));
    column->addWidget(new AppFormRow({{login, 1}, {password, 1}}));
    auto* header = new AppTextField({.label = QStringLiteral("Заголовок"),
                                     .placeholder = QStringLiteral("X-Request-Id"),
                                     .monospace = true});
    header->setText(QStringLiteral("Authorization: Bearer {{token}}"));
    auto* link = new AppTextField({.label = QStringLiteral("Ссылка или код приглашения"),
                                   .kind = AppTextFieldKind::multiLine,
                                   .placeholder = QStringLiteral("https://api.velmora.app/join/…")});
    // The error is set on a field that is still empty, so its message and its placeholder are
    // visible together.
    link->setError(QStringLiteral("Вставьте ссылку"));
    column->addWidget(new AppFormRow({{header, 1}, {link, 1}}));
    return box;
}

// A code block: dark in both themes, with the fixed search marks.
QWidget* codeBlock() {
    auto* code = new QPlainTextEdit;
    code->setAccessibleName(QStringLiteral("Пример кода"));
    code->setReadOnly(true);
    code->setFont(AppFonts::code(12.5));
    code->setPlainText(
        QStringLiteral("{\n  \"user\": \"Анна\",\n  \"status\": \"ok\",\n  \"items\": [1, 2, 3]\n}"));
    code->setFixedHeight(120);
    // The colours are read when the lambda runs, not when it is created. It is therefore called
    // once now for the first look and registered to run again on a theme change. QColor::name
    // gives the #rrggbb form, so an alpha value would not reach the stylesheet.
    auto restyle = [code] {
        code->setStyleSheet(
            QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; "
                           "border-radius: 12px; padding: 8px; }")
                .arg(AppThemeContext::appCodeBackground().name(), AppThemeContext::appCodeText().name(),
                     AppThemeContext::appBorder().name()));
    };
    restyle();
    AppThemeContext::onThemeChanged(code, restyle);
    QTextCharFormat match;
    match.setForeground(FixedColors::searchMatchText());
    match.setBackground(FixedColors::searchMatchBackground());
    match.setFontWeight(500);
    // The copy is taken after the shared properties are set. The current match thus keeps the text
    // colour of a normal match and replaces only its background and weight.
    QTextCharFormat current = match;
    current.setBackground(FixedColors::currentMatchBackground());
    current.setFontWeight(700);
    const QString text = code->toPlainText();
    // Positions in the plain text equal cursor positions, since a line break counts as one
    // character in both. "Анна" starts at 13, so characters 13 to 17 are selected, and "ok" starts
    // at 33, giving 33 to 35. Both words must stay in the sample, because the found index goes
    // straight to the cursor.
    int at = text.indexOf(QStringLiteral("Анна"));
    QTextCursor cursor(code->document());
    cursor.setPosition(at);
    // The first call moves cursor and anchor together; KeepAnchor then moves only the cursor,
    // which selects the four letters.
    cursor.setPosition(at + 4, QTextCursor::KeepAnchor);
    // Merging changes just the properties set in the format and leaves the others, such as the
    // font family, as they were.
    cursor.mergeCharFormat(current);
    at = text.indexOf(QStringLiteral("ok"));
    cursor.setPosition(at);
    cursor.setPosition(at + 2, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(match);
    return code;
}

// Builds the left column with two labelled sections, of which the first has three selectable rows,
// and wraps it with a header and toolbar.
QWidget* sidebar() {
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    column->addWidget(new AppSectionLabel(
        QStringLiteral("Коллекции"), {new AppIconAction(QStringLiteral("Добавить"), AppIcons::add, [] {})}));
    const QList<AppAction> actions{{QStringLiteral("Изменить"), AppIcons::edit, [] {}, false},
                                   {QStringLiteral("Удалить"), AppIcons::deleteOutline, [] {}, true}};
    // A tap chooses its row, as the builder's lists do.
    auto tiles = std::make_shared<QList<AppItemTile*>>();
    // Returns a callback bound to one row number. The callbacks are created before the list is
    // complete, so they share it through a pointer and read it on the tap, when the three tiles
    // are in it. A tap on row 1 passes true to tile 1 and false to tiles 0 and 2. The list stores
    // plain pointers and does not own the tiles.
    auto choose = [tiles](int at) {
        return [tiles, at] {
            for (int i = 0; i < tiles->size(); ++i) {
                (*tiles)[i]->setSelected(i == at);
            }
        };
    };
    *tiles << new AppItemTile(QStringLiteral("Пользователи"), QStringLiteral("4 запроса"),
                              new AppMethodChip(QStringLiteral("GET")), nullptr, true, false, false,
                              choose(0), actions);
    *tiles << new AppItemTile(QStringLiteral("/api/v1/orders/{orderId}/items"),
                              QStringLiteral("Список позиций заказа с очень длинным описанием"),
                              new AppMethodChip(QStringLiteral("POST")), nullptr, false, false, true,
                              choose(1), actions);
    *tiles << new AppItemTile(QStringLiteral("Устаревший запрос"), QStringLiteral("Удалён из API"),
                              new AppMethodChip(QStringLiteral("DELETE")), nullptr, false, true, false,
                              choose(2), actions);
    // The tiles enter the column in list order. The number given to choose must equal the tile's
    // position in this list, or a tap would mark another row.
    for (AppItemTile* tile : *tiles) {
        column->addWidget(tile);
    }
    column->addWidget(new AppSectionLabel(QStringLiteral("Словари")));
    // This tile is not in the shared list, so tapping the rows above never changes it, and its own
    // tap does nothing.
    column->addWidget(new AppItemTile(QStringLiteral("Статусы"), QStringLiteral("3 значения"), nullptr,
                                      nullptr, false, false, false, [] {}));
    column->addStretch(1);
    auto* toolbar =
        rowOf({AppButtonStyle::make(QStringLiteral("Новый проект"), AppButtonStyle::Kind::primary),
               new AppIconAction(QStringLiteral("Импорт"), AppIcons::upload, [] {})});
    return new AppSidebar(
        list, new AppSidebarHeader(QStringLiteral("Проекты"), QStringLiteral("Документация API"), toolbar));
}

} // namespace

// Returns content for a dialog: an explanation, a row of two inputs and a code block. The outer
// margins are zero, which leaves the spacing around it to the container.
QWidget* buildDialogBody() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The colour is passed as a function rather than as a value, so it can be read again when the
    // theme changes.
    auto* text =
        new AppLabel(QStringLiteral("Тип задаёт, что сгенерировать в ответе и как проверить значение "
                                    "в запросе. Изменения применятся после сохранения."),
                     AppFonts::body(), &AppThemeContext::appTextSecondary);
    // The text is two sentences long, so shortening it with an ellipsis is turned off.
    text->setElided(false);
    column->addWidget(text);
    auto* key = new QLineEdit(QStringLiteral("email"));
    key->setAccessibleName(QStringLiteral("Ключ"));
    auto* type = new AppComboBox;
    type->setAccessibleName(QStringLiteral("Тип поля"));
    type->addItems({QStringLiteral("Строка"), QStringLiteral("Число")});
    column->addWidget(new AppFormRow({{key, 1}, {type, 1}}));
    column->addWidget(codeBlock());
    return body;
}

QWidget* buildPage() {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The sidebar is added without a stretch factor and the main column with 1, so extra window
    // width goes to the main column.
    row->addWidget(sidebar());

    auto* main = new QWidget;
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* toggle = new ThemeToggle;
    column->addWidget(new AppSectionHeader(
        QStringLiteral("Конструктор документации"), QStringLiteral("Проект «Магазин» · 12 запросов"),
        AppIcons::api,
        {AppButtonStyle::make(QStringLiteral("Экспорт"), AppButtonStyle::Kind::secondary),
         AppButtonStyle::make(QStringLiteral("Отправить"), AppButtonStyle::Kind::primary), toggle}));

    auto* scroll = new QScrollArea;
    scroll->setAccessibleName(QStringLiteral("Карточки"));
    // With this on, the content follows the width of the viewport, so the form rows adapt to the
    // window. Without it the content would keep its own preferred size.
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(20, 20, 20, 20);
    cards->setSpacing(16);
    cards->addWidget(new AppPanelCard(QStringLiteral("Кнопки"),
                                      QStringLiteral("Основная, вторичная, текстовая"), buttons()));
    cards->addWidget(new AppPanelCard(QStringLiteral("Методы и действия"),
                                      QStringLiteral("Цвет метода, активные и опасные кнопки"),
                                      chipsAndIcons(), new AppMethodChip(QStringLiteral("PATCH"), true)));
    cards->addWidget(
        new AppPanelCard(QStringLiteral("Форма"), QStringLiteral("Поля в ряд от 520 пикселей"), form()));
    cards->addWidget(
        new AppPanelCard(QStringLiteral("Код"), QStringLiteral("Тёмный в обеих темах"), codeBlock()));
    auto* empty = new AppEmptyState(
        QStringLiteral("Нет сообщений"),
        QStringLiteral("Сообщения источника появятся здесь, как только придут."), AppIcons::inbox,
        {AppButtonStyle::make(QStringLiteral("Обновить"), AppButtonStyle::Kind::secondary)}, true);
    // The minimum height keeps room around the message, since the stretch at the end of the column
    // takes the spare space.
    empty->setMinimumHeight(220);
    cards->addWidget(new AppPanelCard(QStringLiteral("Пустое состояние"), QString(), empty));
    cards->addStretch(1);
    // The content is handed over after its layout is in place, as QScrollArea requires; a layout
    // added afterwards would leave the content invisible. The scroll area owns the widget from
    // here on.
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    row->addWidget(main, 1);
    // The page has no parent yet, so the caller takes it over.
    return page;
}

} // namespace velmora::gallery
