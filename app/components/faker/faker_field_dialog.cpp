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

constexpr int kTabsHeight = 360;
constexpr int kRowBreakpoint = 480;
using Kind = AppButtonStyle::Kind;

std::optional<QString> emptyToNull(const AppTextField* field) {
    const QString text = field->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A decimal integer with an optional sign, or none.
std::optional<qint64> decimalOf(const QString& text) {
    const QStringView digits =
        text.startsWith(u'-') || text.startsWith(u'+') ? QStringView(text).mid(1) : text;
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return std::nullopt;
    }
    return parseExactWholeNumber(text);
}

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

QWidget* hintBox(AppLabel* text) {
    auto* box = new AppTintPanel(&AppThemeContext::appPanelAlt, &AppThemeContext::appBorder, 8);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    text->setParent(box);
    layout->addWidget(text);
    return box;
}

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

QWidget* scrolled(QWidget* page) {
    page->layout()->setContentsMargins(14, 14, 14, 14);
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(page);
    return area;
}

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

} // namespace

FakerFieldDialog::FakerFieldDialog(FakerFieldRule rule, bool lockName,
                                   ModalController<FakerFieldRule> controller)
    : AppDialog({.title = kFakerFieldDialogName,
                 .body = new QWidget,
                 .icon = AppIcons::tune,
                 .subtitle = QStringLiteral(
                     "Тип задаёт, что сгенерировать в ответе и как проверить значение в запросе."),
                 .actions = AppDialog::buttonRow({fakerui::button(QStringLiteral("Отмена"), Kind::ghost),
                                                  fakerui::button(QStringLiteral("Готово"), Kind::primary)}),
                 .maxWidth = 660,
                 .closeAction = [controller] { controller.dismiss(); }}),
      m_rule(std::move(rule)), m_controller(controller), m_type(m_rule.type), m_items(m_rule.items),
      m_children(m_rule.children) {
    setObjectName(QStringLiteral("fakerFieldDialog"));
    const auto buttons = actionsRow()->findChildren<QPushButton*>();
    for (QPushButton* b : buttons) {
        if (b->text() == u"Готово") {
            b->setObjectName(QStringLiteral("fakerFieldSave"));
            connect(b, &QPushButton::clicked, this, &FakerFieldDialog::save);
        } else {
            b->setObjectName(QStringLiteral("fakerFieldCancel"));
            connect(b, &QPushButton::clicked, this, [this] { m_controller.dismiss(); });
        }
    }
    m_name = fakerui::field(QStringLiteral("Имя поля"), QStringLiteral("login, id, items"), m_rule.name);
    m_name->setObjectName(QStringLiteral("fakerFieldName"));
    m_name->setReadOnly(lockName);
    m_name->setEnabled(!lockName);

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("fakerFieldTabs"));
    m_tabs->setFixedHeight(kTabsHeight);
    m_tabs->addTab(scrolled(buildMainTab()), QStringLiteral("Основное"));
    m_tabs->addTab(scrolled(buildRulesTab()), QStringLiteral("Правила"));
    m_tabs->addTab(scrolled(buildSubstitutionTab()), QStringLiteral("Подстановка"));
    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    setFocusProxy(lockName ? static_cast<QWidget*>(m_typeBox) : m_name);
    refresh();
}

QWidget* FakerFieldDialog::buildMainTab() {
    m_typeBox = new AppComboBox;
    m_typeBox->setObjectName(QStringLiteral("fakerFieldType"));
    m_typeBox->setAccessibleName(QStringLiteral("Тип"));
    auto* model = new QStandardItemModel(m_typeBox);
    int current = -1;
    for (const auto& [category, choices] : fakerTypeChoices()) {
        auto* header = new QStandardItem(category);
        header->setFlags(Qt::NoItemFlags);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        model->appendRow(header);
        for (const FakerTypeChoice& choice : choices) {
            auto* item = new QStandardItem(choice.label + QStringLiteral(" · ") + choice.name);
            item->setData(choice.name, Qt::UserRole);
            if (choice.name == m_type) {
                current = model->rowCount();
            }
            model->appendRow(item);
        }
    }
    m_typeBox->setModel(model);
    m_typeBox->setCurrentIndex(current);
    connect(m_typeBox, &QComboBox::activated, this,
            [this](int index) { chooseType(m_typeBox->itemData(index, Qt::UserRole).toString()); });
    auto* typeField = new QWidget;
    auto* typeColumn = new QVBoxLayout(typeField);
    typeColumn->setContentsMargins(0, 0, 0, 0);
    typeColumn->setSpacing(6);
    auto* typeLabel =
        new AppLabel(QStringLiteral("Тип"), AppFonts::label(), &AppThemeContext::appTextPrimary);
    typeLabel->setBuddy(m_typeBox);
    typeColumn->addWidget(typeLabel);
    typeColumn->addWidget(m_typeBox);

    m_hint = fakerui::muted({}, nullptr, true);
    m_hint->setObjectName(QStringLiteral("fakerFieldHint"));
    m_required = new AppSwitch;
    m_required->setObjectName(QStringLiteral("fakerFieldRequired"));
    m_required->setChecked(m_rule.required);
    m_nullable = new AppSwitch;
    m_nullable->setObjectName(QStringLiteral("fakerFieldNullable"));
    m_nullable->setChecked(m_rule.nullable);
    m_unique = new AppSwitch;
    m_unique->setObjectName(QStringLiteral("fakerFieldUnique"));
    m_unique->setChecked(m_rule.unique);
    auto* switches = new QWidget;
    auto* flow = new FlowLayout(switches, 8);
    flow->addWidget(switchRow(m_required, QStringLiteral("Обязательное")));
    flow->addWidget(switchRow(m_nullable, QStringLiteral("Может быть null")));
    m_uniqueRow = switchRow(m_unique, QStringLiteral("Уникальные элементы"));
    flow->addWidget(m_uniqueRow);
    auto* page = column(
        {new AppFormRow({{m_name, 1}, {typeField, 1}}, 12, kRowBreakpoint), hintBox(m_hint), switches});
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    return page;
}

QWidget* FakerFieldDialog::buildRulesTab() {
    const auto shared = [](QList<AppTextField*>& group, AppTextField* field) {
        group.append(field);
        // textChanged, not textEdited: a text set by assistive technology is an edit too. The
        // guard keeps the copies from echoing back.
        QObject::connect(field->edit(), &QLineEdit::textChanged, field, [&group, field](const QString& text) {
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
        return field;
    };
    const QString min = m_rule.min.value_or(QString());
    const QString max = m_rule.max.value_or(QString());
    auto* noRulesText = fakerui::muted(
        QStringLiteral("У этого типа нет дополнительных правил — значение просто генерируется."), nullptr,
        true);
    m_noRules = hintBox(noRulesText);

    m_enum = new AppTextField({.label = QStringLiteral("Допустимые значения"),
                               .kind = AppTextFieldKind::multiLine,
                               .placeholder = QStringLiteral("по одному в строке"),
                               .maxLines = 6});
    m_enum->setObjectName(QStringLiteral("fakerFieldEnum"));
    m_enum->setText(m_rule.enumValues.join(u'\n'));
    m_enum->plainEdit()->setMinimumHeight(6 * m_enum->plainEdit()->fontMetrics().lineSpacing() + 16);
    m_enumBlock = m_enum;

    m_format = fakerui::field(QStringLiteral("Формат текста"), QStringLiteral("sentence / paragraph"),
                              m_rule.format.value_or(QString()));
    m_pattern = fakerui::field(QStringLiteral("Regex-шаблон"), QStringLiteral("^[a-z]+$"),
                               m_rule.pattern.value_or(QString()), false, true);
    m_length = fakerui::field(QStringLiteral("Точная длина"), QStringLiteral("10"),
                              m_rule.length ? QString::number(*m_rule.length) : QString());
    m_length->setObjectName(QStringLiteral("fakerFieldLength"));
    auto* minLength = shared(m_mins, fakerui::field(QStringLiteral("Мин. длина"), QStringLiteral("3"), min));
    auto* maxLength =
        shared(m_maxs, fakerui::field(QStringLiteral("Макс. длина"), QStringLiteral("40"), max));
    m_stringBlock =
        column({new AppFormRow(
                    {{m_format, 1},
                     {fakerui::withHelper(m_pattern, QStringLiteral("Проверяется у входящего значения")), 1}},
                    12, kRowBreakpoint),
                new AppFormRow({{minLength, 1}, {maxLength, 1}, {m_length, 1}}, 12, kRowBreakpoint)});

    auto* minimum = shared(m_mins, fakerui::field(QStringLiteral("Минимум"), QStringLiteral("1"), min));
    auto* maximum = shared(m_maxs, fakerui::field(QStringLiteral("Максимум"), QStringLiteral("1000"), max));
    m_numberBlock = new AppFormRow(
        {{fakerui::withHelper(minimum, QStringLiteral("Можно ссылку: {req.query.limit}")), 1}, {maximum, 1}},
        12, kRowBreakpoint);

    auto* minItems = shared(m_mins, fakerui::field(QStringLiteral("Мин. элементов"), {}, min));
    auto* maxItems = shared(m_maxs, fakerui::field(QStringLiteral("Макс. элементов"), {}, max));
    m_count = fakerui::field(QStringLiteral("Ровно элементов"), QStringLiteral("{req.query.limit}"),
                             m_rule.count.value_or(QString()));
    auto* element = new AppTintPanel(&AppThemeContext::appPanelAlt, &AppThemeContext::appBorder, 8);
    auto* elementRow = new QHBoxLayout(element);
    elementRow->setContentsMargins(12, 10, 12, 10);
    auto* elementIcon = new AppIconAction(QStringLiteral("Элемент массива"), AppIcons::dataArray);
    elementIcon->setFocusPolicy(Qt::NoFocus);
    elementRow->addWidget(elementIcon);
    auto* elementTexts = new QVBoxLayout;
    elementTexts->setSpacing(2);
    elementTexts->addWidget(fakerui::title(QStringLiteral("Элемент массива")));
    m_itemsSummary = fakerui::muted({});
    m_itemsSummary->setObjectName(QStringLiteral("fakerFieldItemsSummary"));
    elementTexts->addWidget(m_itemsSummary);
    elementRow->addLayout(elementTexts, 1);
    auto* configure = fakerui::button(QStringLiteral("Настроить"), Kind::ghost);
    configure->setObjectName(QStringLiteral("fakerFieldItems"));
    connect(configure, &QPushButton::clicked, this, &FakerFieldDialog::editItems);
    elementRow->addWidget(configure);
    m_arrayBlock =
        column({new AppFormRow({{minItems, 1}, {maxItems, 1}, {m_count, 1}}, 12, kRowBreakpoint), element});

    m_objectBlock = new QWidget;
    auto* objectColumn = new QVBoxLayout(m_objectBlock);
    objectColumn->setContentsMargins(0, 0, 0, 0);
    auto* objectHeader = new QHBoxLayout;
    objectHeader->addWidget(fakerui::title(QStringLiteral("Поля объекта")), 1);
    auto* addChild = fakerui::button(QStringLiteral("Добавить поле"), Kind::ghost, AppIcons::add);
    addChild->setObjectName(QStringLiteral("fakerFieldAddChild"));
    connect(addChild, &QPushButton::clicked, this, [this] { editChild(-1); });
    objectHeader->addWidget(addChild);
    objectColumn->addLayout(objectHeader);
    m_childrenList = new QVBoxLayout;
    m_childrenList->setSpacing(8);
    objectColumn->addLayout(m_childrenList);
    rebuildChildren();

    auto* page = column({m_noRules, m_enumBlock, m_stringBlock, m_numberBlock, m_arrayBlock, m_objectBlock});
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    return page;
}

QWidget* FakerFieldDialog::buildSubstitutionTab() {
    m_reference = fakerui::field(QStringLiteral("Ссылка на запрос"),
                                 QStringLiteral("req.params.id · req.query.page · req.body.login"),
                                 m_rule.reference.value_or(QString()), false, true);
    m_fallback = fakerui::field(QStringLiteral("Если ссылка не нашлась"), QStringLiteral("21"),
                                m_rule.fallback.value_or(QString()));
    m_value = fakerui::field(QStringLiteral("Константа"), QStringLiteral("id={req.params.id}"),
                             m_rule.value.value_or(QString()));
    m_template =
        fakerui::field(QStringLiteral("Шаблон строки"), QStringLiteral("Пользователь {req.params.id}"),
                       m_rule.template_.value_or(QString()));
    m_template->setObjectName(QStringLiteral("fakerFieldTemplate"));
    auto* page = column(
        {fakerui::muted(
             QStringLiteral(
                 "Если поле должно повторять запрос, укажите ссылку — значение не будет генерироваться."),
             nullptr, true),
         fakerui::withHelper(m_reference, QStringLiteral("req.headers.x-api-key тоже поддерживается")),
         m_fallback,
         fakerui::muted(QStringLiteral("Константа и шаблон применяются, если поле не берётся из запроса."),
                        nullptr, true),
         new AppFormRow({{m_value, 1}, {m_template, 1}}, 12, kRowBreakpoint)});
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    return page;
}

FakerValueKind FakerFieldDialog::kind() const {
    return fakerRuleKind(m_type);
}

QString FakerFieldDialog::hintText() const {
    const std::optional<QString> label = fakerTypeLabel(m_type);
    if (!label) {
        return QStringLiteral("Неизвестный тип — значение не будет проверяться.");
    }
    return *label + QStringLiteral(": ") + fakerKindLabel(kind()) + QStringLiteral(". ") +
           hintForKind(kind());
}

void FakerFieldDialog::chooseType(const QString& type) {
    if (type.isEmpty()) {
        return;
    }
    m_type = type;
    refresh();
}

void FakerFieldDialog::refresh() {
    const FakerValueKind k = kind();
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
    m_noRules->setVisible(!isEnum && !stringRules && !numberRules && k != FakerValueKind::array &&
                          k != FakerValueKind::object);
    m_itemsSummary->setText(m_items ? m_items->type + QStringLiteral(" · ") + m_items->name
                                    : QStringLiteral("не задан — любое значение"));
}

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
                m_children.removeAt(i);
                rebuildChildren();
            },
            true, false, 16);
        remove->setAccessibleName(QStringLiteral("Удалить: ") + child.name);
        row->addWidget(remove);
        m_childrenList->addWidget(entry);
    }
}

void FakerFieldDialog::editItems() {
    const FakerFieldRule start = m_items ? *m_items : FakerFieldRule(QStringLiteral("item"));
    async::detach([](QPointer<FakerFieldDialog> self, FakerFieldRule rule) -> QCoro::Task<> {
        auto edited = co_await showFakerFieldDialog(self, std::move(rule));
        if (!self || !edited) {
            co_return;
        }
        self->m_items = *edited;
        self->refresh();
    }(this, start));
}

void FakerFieldDialog::editChild(int index) {
    const FakerFieldRule start = index < 0 ? FakerFieldRule(QStringLiteral("field")) : m_children[index];
    async::detach([](QPointer<FakerFieldDialog> self, FakerFieldRule rule, int at) -> QCoro::Task<> {
        auto edited = co_await showFakerFieldDialog(self, std::move(rule));
        if (!self || !edited) {
            co_return;
        }
        if (at < 0) {
            self->m_children.append(*edited);
        } else if (at < self->m_children.size()) {
            self->m_children[at] = *edited;
        }
        self->rebuildChildren();
    }(this, start, index));
}

std::optional<FakerFieldRule> FakerFieldDialog::result() const {
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    FakerFieldRule out = m_rule.copy();
    out.name = name;
    out.type = m_type;
    out.required = m_required->isChecked();
    out.nullable = m_nullable->isChecked();
    out.unique = m_unique->isChecked();
    out.min = emptyToNull(m_mins.first());
    out.max = emptyToNull(m_maxs.first());
    out.pattern = emptyToNull(m_pattern);
    out.format = emptyToNull(m_format);
    out.count = emptyToNull(m_count);
    out.value = emptyToNull(m_value);
    out.reference = emptyToNull(m_reference);
    out.fallback = emptyToNull(m_fallback);
    out.template_ = emptyToNull(m_template);
    out.length = decimalOf(m_length->text().trimmed());
    out.enumValues.clear();
    for (const QString& line : m_enum->text().split(u'\n')) {
        if (!line.trimmed().isEmpty()) {
            out.enumValues.append(line.trimmed());
        }
    }
    const FakerValueKind k = kind();
    out.items = k == FakerValueKind::array ? m_items : FakerRuleBox();
    out.children = k == FakerValueKind::object ? m_children : QList<FakerFieldRule>();
    return out;
}

void FakerFieldDialog::save() {
    if (auto rule = result()) {
        m_controller.complete(std::move(*rule));
    }
}

QCoro::Task<std::optional<FakerFieldRule>> showFakerFieldDialog(QWidget* context, FakerFieldRule rule,
                                                                bool lockName) {
    ModalOptions options;
    options.name = kFakerFieldDialogName;
    // A named builder: a lambda made inside the co_await expression is destroyed twice.
    auto build = [rule = std::move(rule), lockName](ModalController<FakerFieldRule> controller) -> QWidget* {
        return new FakerFieldDialog(rule, lockName, controller);
    };
    co_return co_await showModal<FakerFieldRule>(context, std::move(build), std::move(options));
}

} // namespace velmora
