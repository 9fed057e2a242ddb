/*
 * Edits one FakerFieldRule in a modal dialog and hands the changed rule to whoever awaited
 * showFakerFieldDialog(). The widgets are built first and gathered in Parts, because the AppDialog
 * base needs its body and buttons while it is being constructed; the constructor then keeps the
 * pointers it needs later. Choosing a type goes through chooseType() to refresh(), which decides
 * the blocks shown. Nested rules open this same dialog again, one level deeper. Edits live in the
 * widgets and in m_type, m_items and m_children until save() has result() gather them and
 * completes the controller.
 */
#include "components/faker/faker_field_dialog.h"

#include "components/faker/faker_rule_text.h"
#include "components/faker/faker_ui.h"
#include "models/whole_number.h"
#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_combo_box.h"
#include "widgets/app_form_row.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"
#include "widgets/app_switch.h"
#include "widgets/app_text_field.h"
#include "widgets/flow_layout.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTabWidget>

#include <algorithm>

namespace velmora {

namespace {

// The rule blocks shown change with the type, so the tabs keep one height and each page scrolls
// inside it; otherwise the dialog would resize at every choice.
constexpr int kTabsHeight = 360;
constexpr int kRowBreakpoint = 480;
using Kind = AppButtonStyle::Kind;

// Blank text means the property is not set. The tabs show an unset property as an empty field, so
// it comes back as unset; a property holding an empty string would come back as unset too.
std::optional<QString> emptyToNull(const AppTextField* field) {
    const QString text = field->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A decimal integer with an optional sign, or none.
std::optional<qint64> decimalOf(const QString& text) {
    // The view points into text, so it must not outlive the argument. One sign at most is skipped:
    // "-12" leaves "12", while "+-5" leaves "-5", whose minus fails the digit test.
    const QStringView digits =
        text.startsWith(u'-') || text.startsWith(u'+') ? QStringView(text).mid(1) : text;
    // The test for no digits is needed because all_of() is true for an empty range: "" and a lone
    // "-" would pass. Comparing with '0' to '9' rather than QChar::isDigit() also turns away the
    // digits of other scripts, and "2.5" or "1e3" fail on their first other character.
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return std::nullopt;
    }
    // Gets the whole text, sign included; the view above served only to check the form.
    return parseExactWholeNumber(text);
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// kind added later. The kind "any" leaves the switch and takes the general hint at the end.
QString hintForKind(FakerValueKind kind) {
    switch (kind) {
    case FakerValueKind::integer:
    case FakerValueKind::number:
        return QStringLiteral("Можно задать минимум и максимум.");
    case FakerValueKind::string:
        return QStringLiteral("Можно задать длину, шаблон и набор значений.");
    case FakerValueKind::boolean:
        return QStringLiteral("Значение true или false.");
    case FakerValueKind::date:
        return QStringLiteral("Дата в формате ISO; границы — min и max.");
    case FakerValueKind::array:
        return QStringLiteral("Размер задаётся count или min/max, элементы — отдельным правилом.");
    case FakerValueKind::object:
        return QStringLiteral("Вложенные поля настраиваются на вкладке «Правила».");
    case FakerValueKind::any:
        break;
    }
    return QStringLiteral("Подходит, если тип не важен.");
}

// Takes over the label: the box becomes its parent and deletes it. The box itself has no parent
// yet, so the caller must put it into a layout.
QWidget* hintBox(AppLabel* text) {
    auto* box = new AppTintPanel(&AppThemeContext::appPanelAlt, &AppThemeContext::appBorder, 8);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    text->setParent(box);
    layout->addWidget(text);
    return box;
}

// Wraps a switch made elsewhere, so the caller keeps its pointer for reading the state while the
// row owns the widget. Hiding the returned row hides the switch and its label together, which is
// how "Уникальные элементы" disappears for types that are not arrays.
QWidget* switchRow(AppSwitch* toggle, const QString& label) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 12, 0);
    layout->setSpacing(8);
    toggle->setParent(row);
    toggle->setAccessibleName(label);
    layout->addWidget(toggle);
    auto* text = new AppLabel(label, AppFonts::body(), &AppThemeContext::appTextPrimary, row);
    text->setBuddy(toggle);
    layout->addWidget(text);
    return row;
}

// The page must already have its layout: it is dereferenced here, and QScrollArea needs it set
// before setWidget(). The margins replace the zero ones column() gave the page. The area owns the
// page from then on.
QWidget* scrolled(QWidget* page, const QString& name) {
    page->layout()->setContentsMargins(14, 14, 14, 14);
    auto* area = new QScrollArea;
    // The page takes the focus to scroll: read by its tab's name.
    area->setAccessibleName(name);
    // Lets the page follow the width of the viewport, so its rows use the room there is instead of
    // staying at their size hint.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(page);
    return area;
}

// Stacks the widgets in the given order and becomes their parent. The layout is a QVBoxLayout, and
// the tab builders rely on that when they cast page->layout() to add a stretch.
QWidget* column(std::initializer_list<QWidget*> views) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (QWidget* v : views) {
        layout->addWidget(v);
    }
    return box;
}

// "Мин. длина", "Минимум" and "Мин. элементов" show one value, and so do the maxima: an edit of
// one is copied into the others. textChanged, not textEdited: a text set by assistive technology
// is an edit too. The guard keeps the copies from echoing back.
void linkCopies(const QList<AppTextField*>& group) {
    // Each handler captures its own copy of the list, so the group must be complete before this
    // call: a field appended later would neither send nor receive copies. With the field as the
    // context object, the connection ends when the field is destroyed.
    for (AppTextField* field : group) {
        QObject::connect(field->edit(), &QLineEdit::textChanged, field, [group, field](const QString& text) {
            // All the connections run the same lambda body, so they share this one flag. Typing
            // "5" into "Минимум" sets it and calls setText("5") on the two others; their
            // textChanged handlers find it set and return at once.
            static bool copying = false;
            if (copying) {
                return;
            }
            const QScopedValueRollback guard(copying, true);
            for (AppTextField* other : group) {
                if (other != field) {
                    other->setText(text);
                }
            }
        });
    }
}

} // namespace

// Carries the widgets from the static-like building step to the constructor. The pointers do not
// own anything: the widgets belong to the body and the button row, which go to AppDialog.
struct FakerFieldDialog::Parts {
    QWidget* body;
    QWidget* actions;
    QPushButton* cancel;
    QPushButton* save;
    AppTextField* name;
    // Holds the three pages; the other widgets below sit in one of them.
    QTabWidget* tabs;
    QComboBox* typeBox;
    AppLabel* hint;
    AppSwitch* required;
    AppSwitch* nullable;
    AppSwitch* unique;
    // The row around the "unique" switch, kept apart from the switch because refresh() hides the
    // label with it.
    QWidget* uniqueRow;
    // The fields that show the rule's one minimum, in the order string, number, array. They hold
    // equal text, so result() reads the first; the maxima work the same way.
    QList<AppTextField*> mins;
    QList<AppTextField*> maxs;
    AppTextField* length;
    AppTextField* pattern;
    AppTextField* format;
    AppTextField* count;
    AppTextField* enumValues;
    AppTextField* value;
    AppTextField* reference;
    AppTextField* fallback;
    AppTextField* template_;
    QWidget* noRules;
    // The same widget as enumValues: the field has no wrapper of its own.
    QWidget* enumBlock;
    QWidget* stringBlock;
    QWidget* numberBlock;
    QWidget* arrayBlock;
    QWidget* objectBlock;
    AppLabel* itemsSummary;
    QPushButton* configureItems;
    QPushButton* addChild;
    // The layout of the nested field rows, left empty by makeRulesTab() and filled by
    // rebuildChildren().
    QVBoxLayout* childrenList;
};

// Runs before the dialog object is complete, so it works only on the inputs and on Parts. Signals
// that need the dialog are connected in the constructor.
FakerFieldDialog::Parts FakerFieldDialog::makeParts(const FakerFieldInputs& inputs) {
    Parts parts{};
    parts.cancel = fakerui::button(QStringLiteral("Отмена"), Kind::ghost);
    parts.cancel->setObjectName(QStringLiteral("fakerFieldCancel"));
    parts.save = fakerui::button(QStringLiteral("Готово"), Kind::primary);
    parts.save->setObjectName(QStringLiteral("fakerFieldSave"));
    parts.actions = AppDialog::buttonRow({parts.cancel, parts.save});

    // Made ahead of the tabs because makeMainTab() places this field in its first row; built
    // later, the row would receive a null pointer.
    parts.name =
        fakerui::field(QStringLiteral("Имя поля"), QStringLiteral("login, id, items"), inputs.rule.name);
    parts.name->setObjectName(QStringLiteral("fakerFieldName"));
    // A locked name is shown but cannot be changed, and result() still reads it from here.
    parts.name->setReadOnly(inputs.lockName);
    parts.name->setEnabled(!inputs.lockName);

    parts.tabs = new QTabWidget;
    parts.tabs->setObjectName(QStringLiteral("fakerFieldTabs"));
    parts.tabs->setAccessibleName(QStringLiteral("Разделы поля"));
    parts.tabs->setFixedHeight(kTabsHeight);
    parts.tabs->addTab(scrolled(makeMainTab(inputs, parts), QStringLiteral("Основное")),
                       QStringLiteral("Основное"));
    parts.tabs->addTab(scrolled(makeRulesTab(inputs.rule, parts), QStringLiteral("Правила")),
                       QStringLiteral("Правила"));
    parts.tabs->addTab(scrolled(makeSubstitutionTab(inputs.rule, parts), QStringLiteral("Подстановка")),
                       QStringLiteral("Подстановка"));
    parts.body = new QWidget;
    auto* layout = new QVBoxLayout(parts.body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(parts.tabs);
    return parts;
}

// The inputs go on as a copy, not a move: makeParts() reads them in the same call, and the order
// in which arguments are evaluated is unspecified, so a move could empty them before the widgets
// are filled.
FakerFieldDialog::FakerFieldDialog(FakerFieldInputs inputs, ModalController<FakerFieldRule> controller,
                                   QWidget* parent)
    : FakerFieldDialog(inputs, controller, parent, makeParts(inputs)) {}

// The base is initialized first, so closeAction copies the controller before m_controller takes it
// by move. m_type, m_items and m_children are read from m_rule, which therefore has to be declared
// before them. They are the working copies; m_rule keeps the rule as it was opened.
FakerFieldDialog::FakerFieldDialog(FakerFieldInputs inputs, ModalController<FakerFieldRule> controller,
                                   QWidget* parent, Parts parts)
    : AppDialog({.title = kFakerFieldDialogName,
                 .body = parts.body,
                 .icon = AppIcons::tune,
                 .subtitle = QStringLiteral(
                     "Тип задаёт, что сгенерировать в ответе и как проверить значение в запросе."),
                 .actions = parts.actions,
                 .maxWidth = 660,
                 .closeAction = [controller] { controller.dismiss(); }},
                parent),
      m_rule(std::move(inputs.rule)), m_types(std::move(inputs.types)), m_controller(std::move(controller)),
      m_type(m_rule.type), m_items(m_rule.items), m_children(m_rule.children), m_tabs(parts.tabs),
      m_name(parts.name), m_typeBox(parts.typeBox), m_hint(parts.hint), m_required(parts.required),
      m_nullable(parts.nullable), m_unique(parts.unique), m_uniqueRow(parts.uniqueRow),
      m_mins(std::move(parts.mins)), m_maxs(std::move(parts.maxs)), m_length(parts.length),
      m_pattern(parts.pattern), m_format(parts.format), m_count(parts.count), m_enum(parts.enumValues),
      m_value(parts.value), m_reference(parts.reference), m_fallback(parts.fallback),
      m_template(parts.template_), m_noRules(parts.noRules), m_enumBlock(parts.enumBlock),
      m_stringBlock(parts.stringBlock), m_numberBlock(parts.numberBlock), m_arrayBlock(parts.arrayBlock),
      m_objectBlock(parts.objectBlock), m_itemsSummary(parts.itemsSummary),
      m_childrenList(parts.childrenList) {
    setObjectName(QStringLiteral("fakerFieldDialog"));
    connect(parts.save, &QPushButton::clicked, this, &FakerFieldDialog::save);
    connect(parts.cancel, &QPushButton::clicked, this, [this] { m_controller.dismiss(); });
    // activated fires on the user's choice only, not when code sets the index. The type is read
    // from UserRole because the visible text joins the label and the name.
    connect(m_typeBox, &QComboBox::activated, this,
            [this](int index) { chooseType(m_typeBox->itemData(index, Qt::UserRole).toString()); });
    connect(parts.configureItems, &QPushButton::clicked, this, &FakerFieldDialog::editItems);
    connect(parts.addChild, &QPushButton::clicked, this, [this] { editChild(-1); });
    // The list, the hint and the element summary are built empty, so this call and refresh() below
    // must run once before the dialog is shown.
    rebuildChildren();
    // A locked name field is disabled and cannot take the focus, so the type box gets it instead.
    // lockName is still valid here: only the rule and the types were moved out of inputs.
    setFocusProxy(inputs.lockName ? static_cast<QWidget*>(m_typeBox) : m_name);
    refresh();
}

QWidget* FakerFieldDialog::makeMainTab(const FakerFieldInputs& inputs, Parts& parts) {
    const FakerFieldRule& rule = inputs.rule;
    parts.typeBox = new AppComboBox;
    parts.typeBox->setObjectName(QStringLiteral("fakerFieldType"));
    parts.typeBox->setAccessibleName(QStringLiteral("Тип"));
    auto* model = new QStandardItemModel(parts.typeBox);
    // Stays -1 when the rule's type is not among the choices. The box then shows no selection,
    // while m_type keeps that type until the user picks another.
    int current = -1;
    for (const auto& [category, choices] : fakerTypeChoices(inputs.types)) {
        auto* header = new QStandardItem(category);
        // A category heading cannot be selected. It carries no UserRole value either, so it would
        // reach chooseType() as an empty name, which is ignored.
        header->setFlags(Qt::NoItemFlags);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        model->appendRow(header);
        for (const FakerTypeChoice& choice : choices) {
            auto* item = new QStandardItem(choice.label + QStringLiteral(" · ") + choice.name);
            item->setData(choice.name, Qt::UserRole);
            if (choice.name == rule.type) {
                // Taken before the append, the row count is the row this item is about to get:
                // with one heading in the model it is 1, and the item lands in row 1. Headings
                // count as rows, so an index among the choices alone would point too high in the
                // list.
                current = model->rowCount();
            }
            model->appendRow(item);
        }
    }
    parts.typeBox->setModel(model);
    // Must follow setModel(), which makes a selection of its own.
    parts.typeBox->setCurrentIndex(current);
    auto* typeField = new QWidget;
    auto* typeColumn = new QVBoxLayout(typeField);
    typeColumn->setContentsMargins(0, 0, 0, 0);
    typeColumn->setSpacing(6);
    auto* typeLabel =
        new AppLabel(QStringLiteral("Тип"), AppFonts::label(), &AppThemeContext::appTextPrimary);
    typeLabel->setBuddy(parts.typeBox);
    typeColumn->addWidget(typeLabel);
    typeColumn->addWidget(parts.typeBox);

    parts.hint = fakerui::muted({}, nullptr, true);
    parts.hint->setObjectName(QStringLiteral("fakerFieldHint"));
    parts.required = new AppSwitch;
    parts.required->setObjectName(QStringLiteral("fakerFieldRequired"));
    parts.required->setChecked(rule.required);
    parts.nullable = new AppSwitch;
    parts.nullable->setObjectName(QStringLiteral("fakerFieldNullable"));
    parts.nullable->setChecked(rule.nullable);
    parts.unique = new AppSwitch;
    parts.unique->setObjectName(QStringLiteral("fakerFieldUnique"));
    parts.unique->setChecked(rule.unique);
    auto* switches = new QWidget;
    auto* flow = new FlowLayout(switches, 8);
    flow->addWidget(switchRow(parts.required, QStringLiteral("Обязательное")));
    flow->addWidget(switchRow(parts.nullable, QStringLiteral("Может быть null")));
    parts.uniqueRow = switchRow(parts.unique, QStringLiteral("Уникальные элементы"));
    flow->addWidget(parts.uniqueRow);
    auto* page = column({new AppFormRow({{parts.name, 1}, {typeField, 1}}, 12, kRowBreakpoint),
                         hintBox(parts.hint), switches});
    // Takes up the spare height of the page, so the widgets stay together at the top.
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    return page;
}

// Builds the blocks of all the types at once; refresh() shows those that fit. Text typed under one
// type therefore survives a switch to another and back.
QWidget* FakerFieldDialog::makeRulesTab(const FakerFieldRule& rule, Parts& parts) {
    // One minimum and one maximum serve as text length, numeric bound or element count, so these
    // two strings fill three fields each. They are text rather than numbers because a bound may be
    // a reference such as {req.query.limit}.
    const QString min = rule.min.value_or(QString());
    const QString max = rule.max.value_or(QString());
    auto* noRulesText = fakerui::muted(
        QStringLiteral("У этого типа нет дополнительных правил — значение просто генерируется."), nullptr,
        true);
    parts.noRules = hintBox(noRulesText);

    parts.enumValues = new AppTextField({.label = QStringLiteral("Допустимые значения"),
                                         .kind = AppTextFieldKind::multiLine,
                                         .placeholder = QStringLiteral("по одному в строке"),
                                         .maxLines = 6});
    AppTextField* enumField = parts.enumValues;
    enumField->setObjectName(QStringLiteral("fakerFieldEnum"));
    enumField->setText(rule.enumValues.join(u'\n'));
    // Room for six lines, the same number as maxLines, plus 16 px: a line spacing of 20 px gives
    // 136 px.
    enumField->plainEdit()->setMinimumHeight(6 * enumField->plainEdit()->fontMetrics().lineSpacing() + 16);
    parts.enumBlock = enumField;

    parts.format = fakerui::field(QStringLiteral("Формат текста"), QStringLiteral("sentence / paragraph"),
                                  rule.format.value_or(QString()));
    parts.pattern = fakerui::field(QStringLiteral("Regex-шаблон"), QStringLiteral("^[a-z]+$"),
                                   rule.pattern.value_or(QString()), false, true);
    parts.length = fakerui::field(QStringLiteral("Точная длина"), QStringLiteral("10"),
                                  rule.length ? QString::number(*rule.length) : QString());
    parts.length->setObjectName(QStringLiteral("fakerFieldLength"));
    // Registers a field in its group and returns it, so it can be created and joined to the copies
    // in one expression. The first one registered is the one result() reads.
    const auto shared = [](QList<AppTextField*>& group, AppTextField* field) {
        group.append(field);
        return field;
    };
    auto* minLength =
        shared(parts.mins, fakerui::field(QStringLiteral("Мин. длина"), QStringLiteral("3"), min));
    auto* maxLength =
        shared(parts.maxs, fakerui::field(QStringLiteral("Макс. длина"), QStringLiteral("40"), max));
    parts.stringBlock = column(
        {new AppFormRow(
             {{parts.format, 1},
              {fakerui::withHelper(parts.pattern, QStringLiteral("Проверяется у входящего значения")), 1}},
             12, kRowBreakpoint),
         new AppFormRow({{minLength, 1}, {maxLength, 1}, {parts.length, 1}}, 12, kRowBreakpoint)});

    auto* minimum = shared(parts.mins, fakerui::field(QStringLiteral("Минимум"), QStringLiteral("1"), min));
    auto* maximum =
        shared(parts.maxs, fakerui::field(QStringLiteral("Максимум"), QStringLiteral("1000"), max));
    parts.numberBlock = new AppFormRow(
        {{fakerui::withHelper(minimum, QStringLiteral("Можно ссылку: {req.query.limit}")), 1}, {maximum, 1}},
        12, kRowBreakpoint);

    auto* minItems = shared(parts.mins, fakerui::field(QStringLiteral("Мин. элементов"), {}, min));
    auto* maxItems = shared(parts.maxs, fakerui::field(QStringLiteral("Макс. элементов"), {}, max));
    // Comes after the third field of each group was added, since linkCopies() copies the lists.
    linkCopies(parts.mins);
    linkCopies(parts.maxs);
    parts.count = fakerui::field(QStringLiteral("Ровно элементов"), QStringLiteral("{req.query.limit}"),
                                 rule.count.value_or(QString()));
    auto* element = new AppTintPanel(&AppThemeContext::appPanelAlt, &AppThemeContext::appBorder, 8);
    auto* elementRow = new QHBoxLayout(element);
    elementRow->setContentsMargins(12, 10, 12, 10);
    auto* elementIcon = new AppIconAction(QStringLiteral("Элемент массива"), AppIcons::dataArray);
    // Serves as a picture here and is given no action, so the Tab key should pass it by.
    elementIcon->setFocusPolicy(Qt::NoFocus);
    elementRow->addWidget(elementIcon);
    auto* elementTexts = new QVBoxLayout;
    elementTexts->setSpacing(2);
    elementTexts->addWidget(fakerui::title(QStringLiteral("Элемент массива")));
    parts.itemsSummary = fakerui::muted({});
    parts.itemsSummary->setObjectName(QStringLiteral("fakerFieldItemsSummary"));
    elementTexts->addWidget(parts.itemsSummary);
    elementRow->addLayout(elementTexts, 1);
    parts.configureItems = fakerui::button(QStringLiteral("Настроить"), Kind::ghost);
    parts.configureItems->setObjectName(QStringLiteral("fakerFieldItems"));
    elementRow->addWidget(parts.configureItems);
    parts.arrayBlock = column(
        {new AppFormRow({{minItems, 1}, {maxItems, 1}, {parts.count, 1}}, 12, kRowBreakpoint), element});

    parts.objectBlock = new QWidget;
    auto* objectColumn = new QVBoxLayout(parts.objectBlock);
    objectColumn->setContentsMargins(0, 0, 0, 0);
    auto* objectHeader = new QHBoxLayout;
    objectHeader->addWidget(fakerui::title(QStringLiteral("Поля объекта")), 1);
    parts.addChild = fakerui::button(QStringLiteral("Добавить поле"), Kind::ghost, AppIcons::add);
    parts.addChild->setObjectName(QStringLiteral("fakerFieldAddChild"));
    objectHeader->addWidget(parts.addChild);
    objectColumn->addLayout(objectHeader);
    // Filled by the dialog, whose rows edit and remove the nested fields.
    parts.childrenList = new QVBoxLayout;
    parts.childrenList->setSpacing(8);
    objectColumn->addLayout(parts.childrenList);

    auto* page = column({parts.noRules, parts.enumBlock, parts.stringBlock, parts.numberBlock,
                         parts.arrayBlock, parts.objectBlock});
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    return page;
}

// These fields apply to whatever type is chosen: refresh() does not hide any of them. The
// placeholders show the two notations, a bare path for the reference and braces around it inside a
// constant or template.
QWidget* FakerFieldDialog::makeSubstitutionTab(const FakerFieldRule& rule, Parts& parts) {
    parts.reference = fakerui::field(QStringLiteral("Ссылка на запрос"),
                                     QStringLiteral("req.params.id · req.query.page · req.body.login"),
                                     rule.reference.value_or(QString()), false, true);
    parts.fallback = fakerui::field(QStringLiteral("Если ссылка не нашлась"), QStringLiteral("21"),
                                    rule.fallback.value_or(QString()));
    parts.value = fakerui::field(QStringLiteral("Константа"), QStringLiteral("id={req.params.id}"),
                                 rule.value.value_or(QString()));
    parts.template_ =
        fakerui::field(QStringLiteral("Шаблон строки"), QStringLiteral("Пользователь {req.params.id}"),
                       rule.template_.value_or(QString()));
    parts.template_->setObjectName(QStringLiteral("fakerFieldTemplate"));
    auto* page = column(
        {fakerui::muted(
             QStringLiteral(
                 "Если поле должно повторять запрос, укажите ссылку — значение не будет генерироваться."),
             nullptr, true),
         fakerui::withHelper(parts.reference, QStringLiteral("req.headers.x-api-key тоже поддерживается")),
         parts.fallback,
         fakerui::muted(QStringLiteral("Константа и шаблон применяются, если поле не берётся из запроса."),
                        nullptr, true),
         new AppFormRow({{parts.value, 1}, {parts.template_, 1}}, 12, kRowBreakpoint)});
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    return page;
}

// Worked out from m_type at each call, so there is no stored kind to keep in step when the type
// changes.
FakerValueKind FakerFieldDialog::kind() const {
    return fakerRuleKind(m_types, m_type);
}

// Joins the type's label, its kind and the advice for that kind as "label: kind. advice". A type
// without a label gets the fixed sentence instead.
QString FakerFieldDialog::hintText() const {
    const std::optional<QString> label = fakerTypeLabel(m_types, m_type);
    if (!label) {
        return QStringLiteral("Неизвестный тип — значение не будет проверяться.");
    }
    return *label + QStringLiteral(": ") + fakerKindLabel(kind()) + QStringLiteral(". ") +
           hintForKind(kind());
}

// Changes the type alone. m_items and m_children stay, so going from an array to a string and back
// finds the element rule again; result() drops them if the final type has no use for them.
void FakerFieldDialog::chooseType(const QString& type) {
    if (type.isEmpty()) {
        return;
    }
    m_type = type;
    refresh();
}

// Brings texts and visibility in line with m_type and m_items. It must be called after either
// changes; it does not touch the nested field rows, which rebuildChildren() handles.
void FakerFieldDialog::refresh() {
    const FakerValueKind k = kind();
    // Recognized by the type's name, not by its kind. Excluding it from stringRules keeps the
    // length and pattern fields away when an enum counts as a string, leaving just the list of
    // values.
    const bool isEnum = m_type == u"enum";
    const bool stringRules = k == FakerValueKind::string && !isEnum;
    const bool numberRules = k == FakerValueKind::integer || k == FakerValueKind::number;
    m_hint->setText(hintText());
    m_uniqueRow->setVisible(k == FakerValueKind::array);
    m_enumBlock->setVisible(isEnum);
    m_stringBlock->setVisible(stringRules);
    m_numberBlock->setVisible(numberRules);
    m_arrayBlock->setVisible(k == FakerValueKind::array);
    m_objectBlock->setVisible(k == FakerValueKind::object);
    // The negation of the five conditions above, so the page is not left blank: a boolean type,
    // for instance, shows only this note. A new rule block needs its condition added here as well.
    m_noRules->setVisible(!isEnum && !stringRules && !numberRules && k != FakerValueKind::array &&
                          k != FakerValueKind::object);
    m_itemsSummary->setText(m_items ? m_items->type + QStringLiteral(" · ") + m_items->name
                                    : QStringLiteral("не задан — любое значение"));
}

// Rebuilds the rows from m_children. Their buttons capture positions in that list, so it must run
// after every change to it.
void FakerFieldDialog::rebuildChildren() {
    fakerui::clearRows(m_childrenList);
    if (m_children.isEmpty()) {
        m_childrenList->addWidget(fakerui::muted(QStringLiteral("Вложенных полей нет")));
        return;
    }
    for (int i = 0; i < m_children.size(); ++i) {
        const FakerFieldRule& child = m_children[i];
        auto* entry = new QWidget;
        entry->setAccessibleName(child.name);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(10);
        auto* line = new AppTintPanel(&AppThemeContext::appAccent, {}, 1);
        line->setFixedWidth(3);
        row->addWidget(line);
        auto* texts = new QVBoxLayout;
        auto* first = new QHBoxLayout;
        auto* name = new AppLabel(child.name, AppFonts::body(), &AppThemeContext::appTextPrimary);
        first->addWidget(name);
        first->addWidget(new FakerTypeBadge(child.type));
        first->addStretch(1);
        texts->addLayout(first);
        texts->addWidget(fakerui::muted(child.required ? QStringLiteral("обязательное")
                                                       : QStringLiteral("необязательное")));
        row->addLayout(texts, 1);
        auto* change = new AppIconAction(
            QStringLiteral("Изменить"), AppIcons::edit, [this, i] { editChild(i); }, false, false, 16);
        // Each nested field has its pair: the names say whose.
        change->setAccessibleName(QStringLiteral("Изменить: ") + child.name);
        row->addWidget(change);
        auto* remove = new AppIconAction(
            QStringLiteral("Удалить"), AppIcons::deleteOutline,
            [this, i] {
                // Removal moves the later fields down by one: of three fields, removing number 1
                // turns number 2 into 1. The rebuild gives the buttons their new positions; with
                // the old ones, a click would act on the wrong field.
                m_children.removeAt(i);
                rebuildChildren();
            },
            true, false, 16);
        remove->setAccessibleName(QStringLiteral("Удалить: ") + child.name);
        row->addWidget(remove);
        m_childrenList->addWidget(entry);
    }
}

// Opens a nested dialog on a copy of the element rule, or on a fresh rule named "item" if there is
// none. m_items changes only once that dialog returns a rule, so cancelling leaves it alone.
void FakerFieldDialog::editItems() {
    const FakerFieldRule start = m_items ? *m_items : FakerFieldRule(QStringLiteral("item"));
    // The lambda captures nothing and takes its state as parameters. Parameters are kept in the
    // coroutine's frame, whereas captures would vanish with this temporary lambda at the first
    // suspension.
    async::detach([](QPointer<FakerFieldDialog> self, FakerFieldInputs inputs) -> QCoro::Task<> {
        auto edited = co_await showFakerFieldDialog(self, std::move(inputs));
        // This dialog may have been destroyed during the wait; the QPointer is then null and must
        // be tested before any member is used.
        if (!self || !edited) {
            co_return;
        }
        self->m_items = *edited;
        self->refresh();
    }(this, {start, m_types}));
}

// A negative index means a new field, which starts as "field" and is appended when confirmed. Any
// other index must be a valid position in m_children, as it is used here unchecked.
void FakerFieldDialog::editChild(int index) {
    const FakerFieldRule start = index < 0 ? FakerFieldRule(QStringLiteral("field")) : m_children[index];
    async::detach([](QPointer<FakerFieldDialog> self, FakerFieldInputs inputs, int at) -> QCoro::Task<> {
        auto edited = co_await showFakerFieldDialog(self, std::move(inputs));
        if (!self || !edited) {
            co_return;
        }
        // The position is compared with the list again because time has passed since the click; a
        // result for a position beyond the end is dropped.
        if (at < 0) {
            self->m_children.append(*edited);
        } else if (at < self->m_children.size()) {
            self->m_children[at] = *edited;
        }
        self->rebuildChildren();
    }(this, {start, m_types}, index));
}

// Gathers the rule from the widgets and the working copies without changing the dialog. It gives
// none when the name is blank after trimming.
std::optional<FakerFieldRule> FakerFieldDialog::result() const {
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    // Starts from the opened rule and overwrites what the dialog edits, so m_rule itself stays as
    // it was.
    FakerFieldRule out = m_rule.copy();
    out.name = name;
    out.type = m_type;
    out.required = m_required->isChecked();
    out.nullable = m_nullable->isChecked();
    out.unique = m_unique->isChecked();
    // The fields of a group start with the same text and copy each other's edits, so the first
    // speaks for all three, whichever block is visible.
    out.min = emptyToNull(m_mins.first());
    out.max = emptyToNull(m_maxs.first());
    out.pattern = emptyToNull(m_pattern);
    out.format = emptyToNull(m_format);
    out.count = emptyToNull(m_count);
    out.value = emptyToNull(m_value);
    out.reference = emptyToNull(m_reference);
    out.fallback = emptyToNull(m_fallback);
    out.template_ = emptyToNull(m_template);
    // Text that is not a whole number, such as "2.5", leaves the length unset.
    out.length = decimalOf(m_length->text().trimmed());
    // The copied rule still holds the old values; without clearing, the lines below would be added
    // to them. Each line is trimmed and blank ones are skipped, so "a", "" and " b " give "a" and
    // "b". Order and repeated values are kept.
    out.enumValues.clear();
    for (const QString& line : m_enum->text().split(u'\n')) {
        if (!line.trimmed().isEmpty()) {
            out.enumValues.append(line.trimmed());
        }
    }
    const FakerValueKind k = kind();
    // The element rule and the nested fields are kept only for the kind that uses them, so those
    // left from an earlier choice of type do not reach the result.
    out.items = k == FakerValueKind::array ? m_items : FakerRuleBox();
    out.children = k == FakerValueKind::object ? m_children : QList<FakerFieldRule>();
    return out;
}

// With a blank name there is no rule, the controller is not completed and the dialog stays open
// for the user to fill it in.
void FakerFieldDialog::save() {
    if (auto rule = result()) {
        m_controller.complete(std::move(*rule));
    }
}

// Resumes the caller with the edited rule, or with none if the dialog ended without one. The
// inputs are taken by value so that they live in the coroutine's frame and can be moved into the
// builder.
QCoro::Task<std::optional<FakerFieldRule>> showFakerFieldDialog(QWidget* context, FakerFieldInputs inputs) {
    ModalOptions options;
    options.name = kFakerFieldDialogName;
    // A named builder: a lambda made inside the co_await expression is destroyed twice.
    auto build = [inputs = std::move(inputs)](ModalController<FakerFieldRule> controller) -> QWidget* {
        // The builder is not mutable, so its inputs are const here and the dialog receives a copy.
        // No parent is given; the new widget is handed to showModal().
        return new FakerFieldDialog(inputs, controller);
    };
    co_return co_await showModal<FakerFieldRule>(context, std::move(build), std::move(options));
}

} // namespace velmora
