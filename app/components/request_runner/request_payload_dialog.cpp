/*
 * Builds the dialog from the request and keeps its edits in the widgets and in a working copy of
 * the presets until the user sends. The constructor lays out the sections in order and fills
 * m_pathParams and m_queryParams, which then serve for applying presets and for reading values
 * back. Choosing, saving and deleting a preset change m_presets or m_selected and end in
 * refreshPresets, which redraws the preset row from those two. Saving and deleting are coroutines
 * that wait on a nested dialog, so they check that this dialog still exists before touching it.
 * Sending completes the modal with currentResult.
 */
#include "components/request_runner/request_payload_dialog.h"

#include "components/request_runner/runner_parts.h"
#include "models/api_docs/api_docs_clock.h"
#include "models/api_docs/request_body_actions.h"
#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_button_style.h"
#include "widgets/app_combo_box.h"
#include "widgets/app_confirm_dialog.h"
#include "widgets/app_dialog.h"
#include "widgets/app_form_dialog.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"
#include "widgets/app_method_chip.h"
#include "widgets/app_modal.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Used both as the grid column's minimum and as the labels' fixed width, so inputs line up across
// the path and query sections.
constexpr int kNameColumn = 180;

AppLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* label =
        new AppLabel(text, AppFonts::text(13, QFont::DemiBold), &AppThemeContext::appTextPrimary, parent);
    label->setElided(false);
    return label;
}

AppLabel* note(const QString& text, QWidget* parent) {
    auto* label = new AppLabel(text, AppFonts::text(12.5), &AppThemeContext::appTextMuted, parent);
    label->setElided(false);
    return label;
}

} // namespace

// Holds the widgets that the AppDialog base needs in its own constructor, before any member of
// this class exists. They travel as a constructor argument and are copied into members afterwards.
struct RequestPayloadDialog::Parts {
    QWidget* method;
    QWidget* body;
    QWidget* footer;
    QPushButton* cancel;
    QPushButton* send;
};

// The frame's parts; the sections of the body follow the request and are laid into it after.
RequestPayloadDialog::Parts RequestPayloadDialog::makeParts(const ApiRequestDefinition& request) {
    Parts parts{};
    // The chip, body and footer start without a parent, while the two buttons already belong to
    // the footer.
    parts.method = new AppMethodChip(request.method(), false);
    parts.body = new QWidget;
    parts.footer = new QWidget;
    parts.cancel = AppButtonStyle::make(QStringLiteral("Отмена"), AppButtonStyle::Kind::ghost, parts.footer);
    parts.cancel->setObjectName(QStringLiteral("payloadCancel"));
    parts.send =
        AppButtonStyle::make(QStringLiteral("Отправить"), AppButtonStyle::Kind::primary, parts.footer);
    parts.send->setObjectName(QStringLiteral("payloadSend"));
    auto* footer = new QHBoxLayout(parts.footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->addStretch(1);
    footer->addWidget(parts.cancel);
    footer->addWidget(parts.send);
    return parts;
}

// Delegates so that makeParts runs before the base is constructed. The request is copied, not
// moved, into the first argument: makeParts reads the same object, and the order in which
// arguments are evaluated is not fixed.
RequestPayloadDialog::RequestPayloadDialog(ApiRequestDefinition request, QString initialBody,
                                           QList<RequestLocalFile> files,
                                           ModalController<PayloadDialogResult> modal, QWidget* parent)
    : RequestPayloadDialog(request, std::move(initialBody), files, std::move(modal), parent,
                           makeParts(request)) {}

// The order of initialization matters here. The base reads request.name() and copies modal into
// its close action before either is moved into a member, and m_presets reads m_request, which is
// declared ahead of it.
RequestPayloadDialog::RequestPayloadDialog(ApiRequestDefinition request, QString initialBody,
                                           const QList<RequestLocalFile>& files,
                                           ModalController<PayloadDialogResult> modal, QWidget* parent,
                                           Parts parts)
    : AppDialog({.title = kTitle,
                 .body = parts.body,
                 .subtitle = request.name(),
                 .actions = parts.footer,
                 .maxWidth = 760,
                 .closeAction = [modal] { modal.dismiss(); },
                 .headerLeading = parts.method},
                parent),
      m_request(std::move(request)), m_initialBody(std::move(initialBody)), m_modal(std::move(modal)),
      m_presets(m_request.payloadPresets()), m_footer(parts.footer), m_send(parts.send),
      m_cancel(parts.cancel) {
    setObjectName(QStringLiteral("requestPayload"));
    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(18);

    // The presets: the box, then save or update, then delete while one is chosen.
    auto* presetRow = new QHBoxLayout();
    presetRow->setSpacing(8);
    m_presetBox = new AppComboBox(this);
    m_presetBox->setObjectName(QStringLiteral("presetBox"));
    m_presetBox->setAccessibleName(QStringLiteral("Сохранённые пресеты"));
    m_presetBox->setToolTip(QStringLiteral("Сохранённые пресеты"));
    m_presetBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_presetBox->setMinimumContentsLength(16);
    m_saveButton = AppButtonStyle::make(QStringLiteral("Сохранить"), AppButtonStyle::Kind::secondary, this);
    m_saveButton->setObjectName(QStringLiteral("presetSave"));
    m_deleteButton = new AppIconAction(
        QStringLiteral("Удалить пресет"), AppIcons::deleteOutline, [this] { async::detach(deletePreset()); },
        true, false, 18, this);
    m_deleteButton->setObjectName(QStringLiteral("presetDelete"));
    auto* presetColumn = new QVBoxLayout();
    presetColumn->setSpacing(6);
    presetColumn->addWidget(sectionTitle(QStringLiteral("Сохранённые пресеты"), this));
    presetRow->addWidget(m_presetBox, 1);
    presetRow->addWidget(m_saveButton);
    presetRow->addWidget(m_deleteButton);
    presetColumn->addLayout(presetRow);
    column->addLayout(presetColumn);
    // activated fires when the user picks an entry, not when refreshPresets sets the index from
    // code. Entry 0 is the documentation and carries no id, so it maps to an empty optional.
    connect(m_presetBox, &QComboBox::activated, this, [this](int index) {
        selectPreset(index <= 0 ? std::nullopt
                                : std::optional<QString>(m_presetBox->itemData(index).toString()));
    });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { async::detach(savePreset()); });

    // Parameters without a name are left out, since inputs and results are keyed by name. A
    // section appears only if at least one named parameter remains.
    QList<ApiParameterDefinition> path;
    QList<ApiParameterDefinition> query;
    for (const ApiParameterDefinition& p : m_request.pathParams()) {
        if (!p.name().isEmpty()) {
            path.append(p);
        }
    }
    for (const ApiParameterDefinition& p : m_request.queryParams()) {
        if (!p.name().isEmpty()) {
            query.append(p);
        }
    }
    if (!path.isEmpty()) {
        column->addWidget(buildParamSection(QStringLiteral("Path-параметры"), path, m_pathParams));
    }
    if (!query.isEmpty()) {
        column->addWidget(buildParamSection(QStringLiteral("Query-параметры"), query, m_queryParams));
    }
    // Stays null when there are no files, so users of filesSection must expect that.
    m_files = buildFilesSection(files);
    if (m_files) {
        column->addWidget(m_files);
    }
    // Built for every body mode, even those that cannot be edited, because currentResult and
    // selectPreset use m_body without a null check.
    column->addWidget(buildBodySection());

    connect(m_cancel, &QPushButton::clicked, this, [this] { m_modal.dismiss(); });
    connect(m_send, &QPushButton::clicked, this, [this] { m_modal.complete(currentResult()); });
    // Enter belongs to the body's lines; Ctrl+Enter sends from anywhere in the dialog.
    for (const QKeySequence& key :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* send = new QShortcut(key, this);
        send->setContext(Qt::WidgetWithChildrenShortcut);
        // Goes through the button's click, so the shortcut and the mouse share one path, and a
        // disabled button would stop both.
        connect(send, &QShortcut::activated, m_send, &QPushButton::click);
    }
    // Comes last because it needs the preset widgets and, through canSavePreset, the filled
    // parameter lists.
    refreshPresets();
}

// Adds one row per distinct name and records each input in the given vector, which is expected to
// be empty at the start because its size doubles as the next row number. The inputs belong to the
// returned box, and the vector only points at them.
QWidget* RequestPayloadDialog::buildParamSection(const QString& title,
                                                 const QList<ApiParameterDefinition>& params,
                                                 std::vector<Param>& into) {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(sectionTitle(title, box));
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, kNameColumn);
    for (const ApiParameterDefinition& p : params) {
        const auto same =
            std::find_if(into.begin(), into.end(), [&](const Param& q) { return q.name == p.name(); });
        if (same != into.end()) {
            // A name shown twice has one input, which starts with the later example.
            same->input->setText(p.example());
            continue;
        }
        // Counts inputs rather than parameters, so a repeated name leaves no gap: names a, b, a, c
        // take rows 0, 1 and 2.
        const int row = int(into.size());
        auto* names = new QVBoxLayout();
        names->setSpacing(0);
        auto* name = new AppLabel(p.name(), AppFonts::code(12.5), &AppThemeContext::appTextPrimary, box);
        name->setFixedWidth(kNameColumn);
        names->addWidget(name);
        if (p.required()) {
            names->addWidget(new AppLabel(QStringLiteral("обязательный"), AppFonts::text(11),
                                          &AppThemeContext::appTextMuted, box));
        }
        auto* input = new QLineEdit(p.example(), box);
        input->setObjectName(QStringLiteral("param_") + p.name());
        input->setAccessibleName(p.name());
        input->setPlaceholderText(p.example().isEmpty() ? QStringLiteral("значение")
                                                        : QStringLiteral("например: ") + p.example());
        grid->addLayout(names, row, 0, Qt::AlignVCenter);
        grid->addWidget(input, row, 1);
        // The example is stored beside the input because applyValues falls back to it after the
        // user has overwritten the text.
        into.push_back({p.name(), p.example(), input});
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    return box;
}

// Returns null instead of an empty box, and the caller then adds nothing to the layout.
QWidget* RequestPayloadDialog::buildFilesSection(const QList<RequestLocalFile>& files) {
    // Paths may come from an imported project: the user sees every file before it is sent.
    if (files.isEmpty()) {
        return nullptr;
    }
    QWidget* box = buildLocalFilesList(files);
    box->setParent(this);
    return box;
}

QWidget* RequestPayloadDialog::buildBodySection() {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QString text;
    if (bodyEditable()) {
        text = QStringLiteral("Параметры и тело скопированы из документации. Правки здесь не меняют описание "
                              "запроса: обязательность полей и справочники остаются как есть.");
        // The extra sentence appears only for a form-data body with at least one file field whose
        // path is set; a file field without a path does not trigger it.
        const bool fileFields =
            m_request.bodyMode() == ApiBodyModes::FormData &&
            std::any_of(m_request.bodyFields().begin(), m_request.bodyFields().end(), [](const auto& f) {
                return f.type() == QLatin1String("file") && !f.filePath().isEmpty();
            });
        if (fileFields) {
            text += QStringLiteral(" Файловые поля берутся из документации и здесь не редактируются.");
        }
    } else {
        text = QStringLiteral("Для этого режима тело задаётся файлом — правка текста недоступна.");
    }
    column->addWidget(note(text, box));
    auto* format = new AppLabel(QStringLiteral("Формат: ") + payloadBodyModeLabel(m_request.bodyMode()),
                                AppFonts::text(12, QFont::DemiBold), &AppThemeContext::appAccent, box);
    format->setObjectName(QStringLiteral("payloadFormat"));
    column->addWidget(format);
    // Starts from the initial body, which is also kept in m_initialBody so that selectPreset can
    // restore it.
    m_body = new QPlainTextEdit(m_initialBody, box);
    m_body->setObjectName(QStringLiteral("payloadBody"));
    m_body->setAccessibleName(QStringLiteral("Тело запроса"));
    m_body->setFont(AppFonts::code(12.5));
    // Tab moves on to the next control instead of inserting a tab character, which keeps the
    // dialog usable from the keyboard.
    m_body->setTabChangesFocus(true);
    // Sizes the editor in text lines: with a line spacing of 17 its height stays between 17 * 14 +
    // 16 = 254 and 17 * 20 + 16 = 356.
    const int line = QFontMetrics(m_body->font()).lineSpacing();
    m_body->setMinimumHeight(line * 14 + 16);
    m_body->setMaximumHeight(line * 20 + 16);
    // Disabling only stops typing. The text is still shown, and currentResult still returns it.
    m_body->setEnabled(bodyEditable());
    column->addWidget(m_body);
    return box;
}

// Depends on the request's mode alone, so it can be called during construction before m_body
// exists.
bool RequestPayloadDialog::bodyEditable() const {
    return m_request.bodyMode() != ApiBodyModes::None && m_request.bodyMode() != ApiBodyModes::File;
}

// A preset needs something to hold: an editable body or at least one input. A request with a file
// body and no named parameters can therefore save none, while one query parameter is enough to
// allow it.
bool RequestPayloadDialog::canSavePreset() const {
    return bodyEditable() || !m_pathParams.empty() || !m_queryParams.empty();
}

// Returns null for an unknown name, including parameters left out for having no name. The same
// name may also exist among the query inputs, which are searched separately.
QLineEdit* RequestPayloadDialog::pathInput(const QString& name) const {
    for (const Param& p : m_pathParams) {
        if (p.name == name) {
            return p.input;
        }
    }
    return nullptr;
}

QLineEdit* RequestPayloadDialog::queryInput(const QString& name) const {
    for (const Param& p : m_queryParams) {
        if (p.name == name) {
            return p.input;
        }
    }
    return nullptr;
}

// Every input gives an entry, including one left empty. Names are unique within a vector because
// buildParamSection merges repeats, so no entry overwrites another.
OrderedStringMap RequestPayloadDialog::valuesOf(const std::vector<Param>& params) {
    OrderedStringMap out;
    for (const Param& p : params) {
        out.set(p.name, p.input->text());
    }
    return out;
}

// Takes a snapshot of the widgets as they are now. It includes the whole preset list, so presets
// saved or deleted here reach the caller only when the dialog is completed.
PayloadDialogResult RequestPayloadDialog::currentResult() const {
    return {m_body->toPlainText(), m_presets, valuesOf(m_pathParams), valuesOf(m_queryParams)};
}

// Rebuilds the preset row from m_presets and m_selected, and has to be called after either of them
// changes.
void RequestPayloadDialog::refreshPresets() {
    // Clearing and refilling moves the current index several times; blocking the box's signals
    // hides those passing states from its listeners.
    const QSignalBlocker blocker(m_presetBox);
    m_presetBox->clear();
    m_presetBox->addItem(QStringLiteral("Из документации"));
    int current = 0;
    for (const ApiPayloadPreset& preset : m_presets) {
        m_presetBox->addItem(preset.name(), preset.id());
        // An empty m_selected equals no id, so current stays 0 and the documentation entry is
        // shown.
        if (m_selected == preset.id()) {
            // The entry just added is the last one. With two presets and the second selected, the
            // box holds three entries at that point and current becomes 2.
            current = m_presetBox->count() - 1;
        }
    }
    m_presetBox->setCurrentIndex(current);
    // The label follows what savePreset will do: overwrite the selected preset, or add a new one.
    m_saveButton->setText(m_selected ? QStringLiteral("Обновить") : QStringLiteral("Сохранить"));
    m_saveButton->setEnabled(canSavePreset());
    m_deleteButton->setVisible(m_selected.has_value());
}

// Overwrites every input. A null map resets them all to their examples, and a map that lacks a
// name resets just that input, as happens when a parameter was added after the preset was saved.
// Names in the map that have no input are ignored.
void RequestPayloadDialog::applyValues(const OrderedStringMap* path, const OrderedStringMap* query) {
    const auto apply = [](std::vector<Param>& params, const OrderedStringMap* values) {
        for (Param& p : params) {
            const std::optional<QString> value = values ? values->value(p.name) : std::nullopt;
            p.input->setText(value.value_or(p.firstExample));
        }
    };
    apply(m_pathParams, path);
    apply(m_queryParams, query);
}

// Replaces the body and all values, dropping unsaved edits. An empty id and an id that is not in
// the list end the same way, with the documentation's content and no selection.
void RequestPayloadDialog::selectPreset(std::optional<QString> id) {
    const auto preset = std::find_if(m_presets.begin(), m_presets.end(),
                                     [&](const ApiPayloadPreset& p) { return id && p.id() == *id; });
    if (preset == m_presets.end()) {
        m_selected.reset();
        m_body->setPlainText(m_initialBody);
        applyValues(nullptr, nullptr);
    } else {
        // Takes the id from the preset that was found, so m_selected names an entry of m_presets.
        m_selected = preset->id();
        m_body->setPlainText(preset->body());
        applyValues(&preset->pathValues(), &preset->queryValues());
    }
    refreshPresets();
}

// Updates the selected preset or adds a new one, after asking for a name in a nested dialog.
QCoro::Task<> RequestPayloadDialog::savePreset() {
    // The dialog may be destroyed while the prompt is open. The coroutine would still resume, so
    // this guard is what tells it not to touch members.
    QPointer<RequestPayloadDialog> self(this);
    // An update starts from the preset's present name, a new preset from an empty field.
    QString current;
    for (const ApiPayloadPreset& p : m_presets) {
        if (m_selected == p.id()) {
            current = p.name();
        }
    }
    QCoro::Task<std::optional<QString>> prompt = showFormDialog<QString>(
        this, {.title = QStringLiteral("Название пресета"), .submitLabel = QStringLiteral("Сохранить")},
        [current](AppFormDialog& form) {
            AppTextField* field = form.addField({.label = QStringLiteral("Например: «Тест с id=42»")});
            field->setText(current);
            return [field]() -> std::optional<QString> { return field->text(); };
        });
    const std::optional<QString> name = co_await std::move(prompt);
    // self is tested first, before any member is used. A blank name counts as cancelling, so
    // nothing is saved.
    if (!self || !name || name->trimmed().isEmpty()) {
        co_return;
    }
    // The widgets are read and the preset looked up only after the wait, so the save reflects the
    // state at that moment and holds no iterator across it.
    const PayloadDialogResult now = currentResult();
    const auto selected = std::find_if(m_presets.begin(), m_presets.end(),
                                       [&](const ApiPayloadPreset& p) { return m_selected == p.id(); });
    if (selected == m_presets.end()) {
        // The id is the current time in microseconds written as decimal digits, and the new preset
        // becomes the selected one, so the next save updates it.
        const ApiPayloadPreset preset(ApiPayloadPreset::Fields{
            QString::number(apiDocsNowMicros()), name->trimmed(), now.body, now.pathValues, now.queryValues});
        m_presets.append(preset);
        m_selected = preset.id();
    } else {
        *selected = selected->copyWith([&](auto& f) {
            // The id is not assigned here, so m_selected goes on matching the updated preset.
            f.name = name->trimmed();
            f.body = now.body;
            f.pathValues = now.pathValues;
            f.queryValues = now.queryValues;
        });
    }
    refreshPresets();
}

QCoro::Task<> RequestPayloadDialog::deletePreset() {
    if (!m_selected) {
        co_return;
    }
    QPointer<RequestPayloadDialog> self(this);
    // A copy, so that the preset removed is the one named in the question, even if the selection
    // changes during the wait.
    const QString id = *m_selected;
    QString name;
    for (const ApiPayloadPreset& p : m_presets) {
        if (p.id() == id) {
            name = p.name();
        }
    }
    QCoro::Task<bool> asking =
        showConfirmDialog(this, QStringLiteral("Удалить пресет?"),
                          QStringLiteral("Пресет «") + name + QStringLiteral("» будет удалён."));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed) {
        co_return;
    }
    m_presets.removeIf([&](const ApiPayloadPreset& p) { return p.id() == id; });
    // Goes back to the documentation's body and values and refreshes the row, which also hides the
    // delete button.
    selectPreset(std::nullopt);
}

// Wraps the dialog in a modal and passes on its result, which is empty unless the dialog was
// completed.
QCoro::Task<std::optional<PayloadDialogResult>> showRequestPayloadDialog(QWidget* context,
                                                                         ApiRequestDefinition request,
                                                                         QString initialBody,
                                                                         QList<RequestLocalFile> files) {
    ModalOptions options;
    options.name = RequestPayloadDialog::kTitle;
    QCoro::Task<std::optional<PayloadDialogResult>> showing = showModal<PayloadDialogResult>(
        context,
        [request = std::move(request), initialBody = std::move(initialBody),
         files = std::move(files)](ModalController<PayloadDialogResult> modal) -> QWidget* {
            // The captures are const inside this lambda, so the dialog gets its own copies of the
            // request, body and files.
            return new RequestPayloadDialog(request, initialBody, files, std::move(modal));
        },
        std::move(options));
    co_return co_await std::move(showing);
}

} // namespace velmora
