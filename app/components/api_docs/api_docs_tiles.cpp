/*
 * Builds the widgets that show one documented header, parameter, body field or response, with
 * buttons to edit and delete it. A tile does its work in its constructor: it reads the model
 * entry, adds child widgets from top to bottom and has no member that holds the entry, so a
 * changed entry needs a new tile. The field and path tiles first build a title line, pass it to
 * tileFrame for the card, and then fill the column that tileFrame returns. Nested body fields are
 * drawn by two functions that call each other, with a depth counter that ends the recursion.
 */
#include "components/api_docs/api_docs_tiles.h"

#include "components/api_docs/api_docs_views.h"
#include "models/api_docs/api_docs_helpers.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_field_badge.h"
#include "widgets/app_icon.h"
#include "widgets/app_icon_action.h"
#include "widgets/flow_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The values are 0xAARRGGBB, and fromRgba keeps the leading FF as full opacity. Two of the colours
// are used twice: kArrayColor also paints the "path" badge and kDictColor also marks the
// placeholder in the path preview, so a change to either shows in both places.
const QColor kArrayColor = QColor::fromRgba(0xFF3F3FA8);
const QColor kRequiredColor = QColor::fromRgba(0xFFB84C62);
const QColor kDictColor = QColor::fromRgba(0xFFE4A646);
const QColor kPathTypeColor = QColor::fromRgba(0xFF3F7AE0);

// The object name ties the style to this frame. Qt style sheets also reach child widgets, so
// without the "#name" selector the border and background would be drawn on the labels inside as
// well. The same name therefore has to go into setObjectName and into the selector.
QFrame* card(QWidget* parent, const char* name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                             .arg(QString::fromLatin1(name), AppThemeContext::appPanelAlt().name(),
                                  AppThemeContext::appBorder().name()));
    return frame;
}

// The text in what names the entry the buttons belong to, so that a screen reader can tell the
// buttons of neighbouring tiles apart.
QWidget* editButtons(const ApiDocsTileActions& actions, const QString& what) {
    auto* box = new QWidget();
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* edit = new AppIconAction(QStringLiteral("Редактировать"), AppIcons::edit, actions.edit);
    auto* remove =
        new AppIconAction(QStringLiteral("Удалить"), AppIcons::deleteOutline, actions.remove, true);
    for (AppIconAction* button : {edit, remove}) {
        // The accessible name is taken from the tooltip before the reason for being disabled is
        // appended below. In the other order the reason would become part of the button's name.
        button->setAccessibleName(button->toolTip() + QStringLiteral(": ") + what);
        if (!button->isEnabled() && !actions.disabledTooltip.isEmpty()) {
            button->setToolTip(button->toolTip() + QStringLiteral(" — ") + actions.disabledTooltip);
        }
        row->addWidget(button);
    }
    return box;
}

// The value as a JSON block when it looks like JSON, else as selectable text.
QWidget* valueView(const QString& value) {
    if (apiDocsLooksLikeJson(value)) {
        return new ApiDocsJsonCodeBlock(value, 13);
    }
    return makeApiDocsText(value, AppFonts::code(13), AppThemeContext::appTextPrimary());
}

// For an array the badges read "array", "of" and the item type, and the type argument is not
// shown; otherwise the type alone is shown. A required array of "string" gives array, of, string,
// required. The "dict" badge depends on the flag alone, so it appears even when the dictionary has
// no entries yet.
void addTypeBadges(FlowLayout* flow, const QString& type, bool isArray, const QString& itemType,
                   bool required, bool isDictionary) {
    if (isArray) {
        flow->addWidget(new AppFieldBadge(QStringLiteral("array"), kArrayColor));
        flow->addWidget(makeApiDocsText(QStringLiteral("of"), AppFonts::text(12, QFont::Bold),
                                        AppThemeContext::appTextMuted()));
        flow->addWidget(new AppFieldBadge(itemType, apiDocsFieldBadgeColor(itemType)));
    } else {
        flow->addWidget(new AppFieldBadge(type, apiDocsFieldBadgeColor(type)));
    }
    if (required) {
        flow->addWidget(new AppFieldBadge(QStringLiteral("required"), kRequiredColor));
    }
    if (isDictionary) {
        flow->addWidget(new AppFieldBadge(QStringLiteral("dict"), kDictColor));
    }
}

QWidget* dictionaryBlock(const QList<ApiDictionaryEntry>& entries) {
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (const ApiDictionaryEntry& entry : entries) {
        auto* line = new QLabel(
            QStringLiteral("<span style=\"color:%1;font-weight:700\">%2</span> - %3")
                .arg(kDictColor.name(), entry.value().toHtmlEscaped(), entry.description().toHtmlEscaped()));
        line->setTextFormat(Qt::RichText);
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        line->setStyleSheet(
            QStringLiteral("QLabel { color: %1; }").arg(AppThemeContext::appTextPrimary().name()));
        line->setFont(AppFonts::text(13));
        column->addWidget(line);
    }
    return makeApiDocsInfoBlock(QStringLiteral("Справочник значений"), body);
}

// The children of an array of objects describe one element of the array, hence a title of their
// own. A plain object, or an array with another item type, gets the general title.
QString nestedTitle(bool isArray, const QString& itemType) {
    return isArray && itemType == QLatin1String("object") ? QStringLiteral("Поля объекта в массиве")
                                                          : QStringLiteral("Вложенные поля");
}

// Declared ahead because rows and blocks are mutually recursive: a row with children makes a
// block, and that block makes a row per child.
QWidget* nestedFieldsBlock(const QString& title, const QList<ApiBodyFieldDefinition>& fields, int depth);

QWidget* nestedFieldRow(const ApiBodyFieldDefinition& field, int depth) {
    auto* row = new QFrame();
    // Nested rows share this object name, so the selector of an outer row also matches the rows
    // inside it. They set the same rule themselves, and because the tint is translucent, deeper
    // rows look slightly darker or stronger.
    row->setObjectName(QStringLiteral("apiDocsNestedRow"));
    const QColor accent = AppThemeContext::appAccent();
    row->setStyleSheet(
        QStringLiteral("#apiDocsNestedRow { background: rgba(%1,%2,%3,0.06); border-radius: 10px; }")
            .arg(accent.red())
            .arg(accent.green())
            .arg(accent.blue()));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);
    auto* head = new QWidget();
    auto* flow = new FlowLayout(head, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(
        makeApiDocsText(field.name(), AppFonts::text(14, QFont::Bold), AppThemeContext::appTextPrimary()));
    addTypeBadges(flow, field.type(), field.isArray(), field.arrayItemType(), field.required(),
                  field.isDictionary());
    column->addWidget(head);
    if (!field.description().isEmpty()) {
        column->addWidget(
            makeApiDocsText(field.description(), AppFonts::smallBody(), AppThemeContext::appTextMuted()));
    }
    if (field.isDictionary() && !field.dictionaryEntries().isEmpty()) {
        column->addWidget(dictionaryBlock(field.dictionaryEntries()));
    }
    // Depth grows here, once per level of children, and nestedFieldsBlock passes it on unchanged
    // to its rows.
    if (!field.children().isEmpty()) {
        column->addWidget(nestedFieldsBlock(nestedTitle(field.isArray(), field.arrayItemType()),
                                            field.children(), depth + 1));
    }
    return row;
}

// The field tile starts at depth 1, so the blocks at depths 1 to 63 get their rows. A block at
// depth 64 still shows its title but stays empty, which stops the recursion.
QWidget* nestedFieldsBlock(const QString& title, const QList<ApiBodyFieldDefinition>& fields, int depth) {
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Views nest as deep as the fields do, up to what a widget tree can carry.
    if (depth < 64) {
        for (const ApiBodyFieldDefinition& field : fields) {
            column->addWidget(nestedFieldRow(field, depth));
        }
    }
    return makeApiDocsInfoBlock(title, body);
}

// The title line (sideways scrolling) with the edit buttons, then the content column.
QVBoxLayout* tileFrame(QWidget* tile, const char* name, QWidget* titleLine, const QString& description,
                       QWidget* buttons) {
    auto* outer = new QVBoxLayout(tile);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame* frame = card(tile, name);
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(10);
    auto* top = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    auto* scroller = new QScrollArea();
    // It takes the focus (to scroll a long title line): read by the tile's name.
    scroller->setAccessibleName(tile->accessibleName());
    scroller->setWidget(titleLine);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroller->viewport()->setAutoFillBackground(false);
    // This has to come after setWidget, which turns autoFillBackground on for the widget it
    // receives. Set earlier it would be undone, and the title line would paint its own background
    // over the card's.
    titleLine->setAutoFillBackground(false);
    // Vertical scrolling is switched off, so the height is fixed from the finished title line plus
    // 4 pixels. A title line of 30 pixels gives a scroll area of 34.
    scroller->setFixedHeight(titleLine->sizeHint().height() + 4);
    titles->addWidget(scroller);
    if (!description.isEmpty()) {
        titles->addWidget(
            makeApiDocsText(description, AppFonts::smallBody(), AppThemeContext::appTextMuted()));
    }
    // The stretch of 1 gives the spare width to the titles, while the buttons keep their own width
    // at the top right.
    top->addLayout(titles, 1);
    top->addWidget(buttons, 0, Qt::AlignTop);
    column->addLayout(top);
    return column;
}

// The badges callback runs before this function returns and is not stored, which is why callers
// may capture their arguments by reference. The stretch added after it keeps name and badges
// together at the left.
QWidget* titleLineOf(const QString& name, const std::function<void(QHBoxLayout*)>& badges) {
    auto* line = new QWidget();
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(makeApiDocsText(name, AppFonts::text(18, QFont::Bold), AppThemeContext::appTextPrimary()));
    badges(row);
    row->addStretch(1);
    return line;
}

} // namespace

bool apiDocsLooksLikeJson(const QString& text) {
    const QString trimmed = text.trimmed();
    // The bracket test comes before the parser for a reason: 42, true and "text" are valid JSON as
    // well, but are meant to stay plain text. Text that merely opens with a bracket still has to
    // pass the parser. Blank text is rejected at once.
    if (trimmed.isEmpty() ||
        !(trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('[')))) {
        return false;
    }
    return tryParseJson(trimmed).has_value();
}

QString apiDocsPathPreviewHtml(const QString& path, const QString& name, const QColor& textColor) {
    const QString placeholder = apiDocsPathPlaceholder(name);
    const QString mark = kDictColor.name();
    const auto plain = [&](const QString& piece) {
        return QStringLiteral("<span style=\"color:%1\">%2</span>")
            .arg(textColor.name(), piece.toHtmlEscaped());
    };
    QString html;
    // An empty name would have a placeholder without a parameter in it, so it takes the fallback
    // below, as does a path that lacks the placeholder.
    if (!name.isEmpty() && path.contains(placeholder)) {
        const QString highlighted = QStringLiteral("<span style=\"color:%1;font-weight:700\">{</span>"
                                                   "<span style=\"color:%1;font-weight:800\">%2</span>"
                                                   "<span style=\"color:%1;font-weight:700\">}</span>")
                                        .arg(mark, name.toHtmlEscaped());
        // Splitting leaves one piece more than there are placeholders, so the highlight goes
        // before each piece but the first. "/users/{id}/posts" with "id" gives "/users/" and
        // "/posts" with one highlight between them. A path ending in the placeholder gives an
        // empty last piece, which adds no span but still gets its highlight.
        const QStringList pieces = path.split(placeholder);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                html += highlighted;
            }
            if (!pieces[i].isEmpty()) {
                html += plain(pieces[i]);
            }
        }
        return html;
    }
    return plain(path) +
           QStringLiteral("<span style=\"color:%1;font-weight:700\">%2</span>")
               .arg(mark, QString(QStringLiteral("  нет явной вставки ") + placeholder).toHtmlEscaped());
}

ApiDocsKeyValueTile::ApiDocsKeyValueTile(const ApiKeyValueEntry& entry, ApiDocsTileActions actions,
                                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("apiDocsKeyValueTile"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame* frame = card(this, "apiDocsKeyValueCard");
    outer->addWidget(frame);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(10);
    auto* icon = new QLabel();
    const QColor color = entry.enabled() ? AppThemeContext::appSuccess() : QColor::fromRgb(0xF5, 0x8A, 0x1F);
    icon->setPixmap((entry.enabled() ? AppIcons::checkCircle : AppIcons::pauseCircle).pixmap(20, color));
    icon->setObjectName(entry.enabled() ? QStringLiteral("headerEnabled") : QStringLiteral("headerDisabled"));
    icon->setAccessibleName(entry.enabled() ? QStringLiteral("Включён") : QStringLiteral("Выключен"));
    row->addWidget(icon);
    // The substitute text for an empty value goes into the visible line and into the accessible
    // name, so both say the same.
    const QString value = entry.value().isEmpty() ? QStringLiteral("Без значения") : entry.value();
    auto* line = new QLabel(
        QStringLiteral("<b>%1</b><span style=\"color:%2\">: </span>%3")
            .arg(entry.key().toHtmlEscaped(), AppThemeContext::appTextMuted().name(), value.toHtmlEscaped()));
    line->setObjectName(QStringLiteral("headerLine"));
    line->setTextFormat(Qt::RichText);
    line->setWordWrap(true);
    line->setFont(AppFonts::code(13));
    line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    line->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(AppThemeContext::appTextPrimary().name()));
    line->setAccessibleName(entry.key() + QStringLiteral(": ") + value);
    row->addWidget(line, 1);
    row->addWidget(editButtons(actions, entry.key()));
}

// The list is positional and must follow the order of the members of Values. Neighbouring members
// often share a type, such as name, type and description, so a swapped pair would compile and show
// up under the wrong heading. The final empty list is nestedFields, which a parameter does not
// have.
ApiDocsFieldDefinitionTile::Values ApiDocsFieldDefinitionTile::of(const ApiParameterDefinition& p) {
    return {p.name(),
            p.type(),
            p.description(),
            p.required(),
            p.isArray(),
            p.example(),
            p.arrayItemType(),
            p.arrayItemDescription(),
            p.arrayItemExample(),
            p.isDictionary(),
            p.dictionaryEntries(),
            {}};
}

ApiDocsFieldDefinitionTile::Values ApiDocsFieldDefinitionTile::of(const ApiBodyFieldDefinition& f) {
    // For a "file" field the path takes the place of the example, and whatever example() holds is
    // not shown.
    const QString example = f.type() == QLatin1String("file") ? f.filePath() : f.example();
    return {f.name(),
            f.type(),
            f.description(),
            f.required(),
            f.isArray(),
            example,
            f.arrayItemType(),
            f.arrayItemDescription(),
            f.arrayItemExample(),
            f.isDictionary(),
            f.dictionaryEntries(),
            f.children()};
}

ApiDocsFieldDefinitionTile::ApiDocsFieldDefinitionTile(const Values& v, ApiDocsTileActions actions,
                                                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("apiDocsFieldTile"));
    // Set before tileFrame runs, because tileFrame reads it for the scroll area.
    setAccessibleName(v.name);
    QWidget* title = titleLineOf(v.name, [&](QHBoxLayout* row) {
        auto* badges = new QWidget();
        auto* flow = new FlowLayout(badges, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        addTypeBadges(flow, v.type, v.isArray, v.arrayItemType, v.required, v.isDictionary);
        row->addWidget(badges);
    });
    QVBoxLayout* column =
        tileFrame(this, "apiDocsFieldCard", title, v.description, editButtons(actions, v.name));
    // Dictionary entries take precedence over the example. A dictionary without entries falls
    // through to the example, and with neither of them no block is added.
    if (v.isDictionary && !v.dictionaryEntries.isEmpty()) {
        column->addWidget(dictionaryBlock(v.dictionaryEntries));
    } else if (!v.example.isEmpty()) {
        column->addWidget(makeApiDocsInfoBlock(QStringLiteral("Пример"), valueView(v.example)));
    }
    // The array part is independent of the choice above, so an array can show its own example as
    // well as an example of one element.
    if (v.isArray) {
        column->addWidget(makeApiDocsInfoBlock(QStringLiteral("Элемент списка"), valueView(v.arrayItemType)));
        if (!v.arrayItemDescription.isEmpty()) {
            column->addWidget(makeApiDocsText(v.arrayItemDescription, AppFonts::smallBody(),
                                              AppThemeContext::appTextMuted()));
        }
        if (!v.arrayItemExample.isEmpty()) {
            column->addWidget(
                makeApiDocsInfoBlock(QStringLiteral("Пример элемента"), valueView(v.arrayItemExample)));
        }
    }
    if (!v.nestedFields.isEmpty()) {
        column->addWidget(nestedFieldsBlock(nestedTitle(v.isArray, v.arrayItemType), v.nestedFields, 1));
    }
}

ApiDocsPathParamTile::ApiDocsPathParamTile(const QString& path, const ApiParameterDefinition& p,
                                           ApiDocsTileActions actions, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("apiDocsPathParamTile"));
    setAccessibleName(p.name());
    QWidget* title = titleLineOf(p.name(), [&](QHBoxLayout* row) {
        // The type badge has one fixed colour here instead of the colour by type that the field
        // tile uses. There is no "required" badge, and array details are not shown.
        row->addWidget(new AppFieldBadge(p.type(), kPathTypeColor));
        row->addWidget(new AppFieldBadge(QStringLiteral("path"), kArrayColor));
        if (p.isDictionary()) {
            row->addWidget(new AppFieldBadge(QStringLiteral("dict"), kDictColor));
        }
    });
    QVBoxLayout* column =
        tileFrame(this, "apiDocsPathCard", title, p.description(), editButtons(actions, p.name()));
    // The preview HTML arrives with path and name already escaped, so it goes into the rich text
    // label as it is.
    auto* preview = new QLabel(apiDocsPathPreviewHtml(path, p.name(), AppThemeContext::appTextPrimary()));
    preview->setObjectName(QStringLiteral("pathPreview"));
    preview->setTextFormat(Qt::RichText);
    preview->setWordWrap(true);
    preview->setFont(AppFonts::code(13));
    preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(makeApiDocsInfoBlock(QStringLiteral("Вставка в URL"), preview));
    if (p.isDictionary() && !p.dictionaryEntries().isEmpty()) {
        column->addWidget(dictionaryBlock(p.dictionaryEntries()));
    } else if (!p.example().isEmpty()) {
        column->addWidget(makeApiDocsInfoBlock(QStringLiteral("Пример значения"), valueView(p.example())));
    }
}

ApiDocsResponseTile::ApiDocsResponseTile(const ApiResponseDefinition& response, ApiDocsTileActions actions,
                                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("apiDocsResponseTile"));
    // The status code serves as chip text, as the start of the tile's accessible name and as the
    // entry name on the edit buttons.
    const QString code = QString::number(response.statusCode());
    setAccessibleName(code + QLatin1Char(' ') + response.description());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame* frame = card(this, "apiDocsResponseCard");
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(10);
    auto* top = new QHBoxLayout();
    top->setSpacing(10);
    top->addWidget(new ApiDocsHeroInfoChip(code));
    top->addWidget(makeApiDocsText(response.description(), AppFonts::text(14, QFont::Bold),
                                   AppThemeContext::appTextPrimary()),
                   1);
    top->addWidget(editButtons(actions, code));
    column->addLayout(top);
    // A response without a body example ends after its top row; otherwise valueView chooses
    // between the JSON tree and plain text.
    if (!response.bodyExample().isEmpty()) {
        column->addWidget(valueView(response.bodyExample()));
    }
}

} // namespace velmora
