/*
 * Provides two controls of the body field form: a box that holds the path of a chosen file and an
 * editable list of nested fields. Both keep their data in a member and redraw from it after each
 * change, so the labels and cards are never read back. Choosing a file or editing a nested field
 * runs as a detached coroutine that can outlast the control. Such a coroutine holds a QPointer and
 * stores its result only if the control still exists and its form is still open.
 */
#include "components/api_docs_dialogs/api_docs_body_field_parts.h"

#include "components/api_docs_dialogs/api_docs_dialog_controls.h"
#include "models/api_docs/api_docs_helpers.h"
#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_button_style.h"
#include "widgets/app_field_badge.h"
#include "widgets/app_file_dialogs.h"
#include "widgets/app_form_dialog.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr AppIcon kAttachIcon{0xe226};
const QRgb kArrayColor = 0xFF0F8D9D;
const QRgb kRequiredColor = 0xFFB84C62;
const QRgb kDictionaryColor = 0xFFE4A646;

// Empties the layout but keeps the layout itself. Taking item 0 until none is left avoids indices
// that shift during removal.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Later: the pressed button may be inside.
        if (QWidget* w = item->widget()) {
            // Deferred deletion leaves the widget alive until the event loop runs again, so it is
            // hidden now to keep old and new cards from showing together.
            w->hide();
            w->deleteLater();
        }
        // The item no longer belongs to the layout once taken, and deleting it does not delete its
        // widget.
        delete item;
    }
}

} // namespace

// ---- file box -------------------------------------------------------------------------------

ApiDocsFileBox::ApiDocsFileBox(QString path, plugins::FileDialogs* dialogs, AppFormDialog* form,
                               QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs), m_form(form), m_shown(new QLabel(this)),
      m_choose(AppButtonStyle::make(QString(), AppButtonStyle::Kind::secondary, this)),
      m_clear(new AppIconAction(QStringLiteral("Очистить файл"), AppIcons::close, [this] { setPath({}); })) {
    setObjectName(QStringLiteral("fileBox"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_shown->setObjectName(QStringLiteral("filePath"));
    m_shown->setWordWrap(true);
    m_shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_shown, 1);
    m_choose->setObjectName(QStringLiteral("chooseFile"));
    // Without file dialogs the box still shows and clears a path but cannot choose one; choose()
    // checks for this as well.
    m_choose->setEnabled(dialogs != nullptr);
    connect(m_choose, &QPushButton::clicked, this, &ApiDocsFileBox::choose);
    row->addWidget(m_choose);
    m_clear->setObjectName(QStringLiteral("clearFile"));
    // Created without a parent in the initialiser list, the button gets its owner here.
    m_clear->setParent(this);
    row->addWidget(m_clear);
    // Comes after the three children are set up, since showPath() uses all of them.
    setPath(std::move(path));
    AppThemeContext::onThemeChanged(this, [this] { showPath(); });
}

// Both the chooser and the clear button go through here, so the stored path and the display stay
// in step. An empty path means no file.
void ApiDocsFileBox::setPath(QString path) {
    m_path = std::move(path);
    showPath();
}

void ApiDocsFileBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The shortening depends on the label's width, so it is worked out again from the full path at
    // each resize.
    showPath();
}

void ApiDocsFileBox::showPath() {
    const bool set = !m_path.isEmpty();
    // The font has to be set before the metrics are taken, or the path would be measured in the
    // previous font.
    m_shown->setFont(set ? AppFonts::code(13) : AppFonts::body());
    m_shown->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg((set ? AppThemeContext::appTextPrimary() : AppThemeContext::appTextMuted()).name()));
    // At most two lines' worth: the path's middle gives way.
    const QFontMetrics metrics(m_shown->font());
    // The floor keeps a usable text before the label has its real width. At 120 pixels the path
    // gets 2 * 120 - 24 = 216, and at 400 it gets 776.
    const int width = std::max(120, m_shown->width());
    m_shown->setText(set ? metrics.elidedText(m_path, Qt::ElideMiddle, 2 * width - 24)
                         : QStringLiteral("Файл не выбран"));
    // The tooltip carries the full path, as the label may show a shortened one.
    m_shown->setToolTip(m_path);
    m_choose->setText(set ? QStringLiteral("Заменить") : QStringLiteral("Выбрать"));
    m_choose->setIcon(kAttachIcon.icon(18, AppThemeContext::appAccent()));
    m_clear->setVisible(set);
}

void ApiDocsFileBox::choose() {
    if (m_dialogs) {
        async::detach(chooseFile(this));
    }
}

// The pointer is taken by value, so it lives in the coroutine frame and becomes null if the box is
// destroyed during the wait. It is used unchecked before the first wait because the caller passes
// a live box.
QCoro::Task<> ApiDocsFileBox::chooseFile(QPointer<ApiDocsFileBox> self) {
    const std::optional<QString> file =
        co_await chooseFileToOpen(self->m_form, *self->m_dialogs, QStringLiteral("Выберите файл"));
    // A cancelled chooser gives no file and leaves the present path alone. The form is tested
    // separately, because the box may still exist after the form has closed.
    if (file && self && self->m_form && self->m_form->isOpen()) {
        self->setPath(*file);
    }
}

// ---- nested fields --------------------------------------------------------------------------

ApiDocsNestedFields::ApiDocsNestedFields(QList<ApiBodyFieldDefinition> children,
                                         ApiDocsFieldDialogTools tools, AppFormDialog* form, QWidget* parent)
    : QWidget(parent), m_children(std::move(children)), m_tools(std::move(tools)), m_form(form),
      m_heading(apiDocsDialogHeading(QString(), this)), m_cards(new QWidget(this)) {
    setObjectName(QStringLiteral("nestedFields"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_heading);
    auto* cards = new QVBoxLayout(m_cards);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(8);
    column->addWidget(m_cards);
    auto* addButton = AppButtonStyle::make(QStringLiteral("Добавить вложенное поле"),
                                           AppButtonStyle::Kind::secondary, this);
    addButton->setObjectName(QStringLiteral("addNestedField"));
    const auto paintIcon = [addButton] {
        addButton->setIcon(AppIcons::add.icon(18, AppThemeContext::appAccent()));
    };
    paintIcon();
    AppThemeContext::onThemeChanged(addButton, paintIcon);
    connect(addButton, &QPushButton::clicked, this, &ApiDocsNestedFields::add);
    column->addWidget(addButton, 0, Qt::AlignLeft);
    // Fills the list for the first time; the heading was made with an empty text and gets its
    // wording here.
    rebuild();
}

// Called each time the surrounding form updates its view, so the cards are rebuilt only when the
// wording really changes.
void ApiDocsNestedFields::setForArray(bool forArray) {
    if (forArray != m_forArray) {
        m_forArray = forArray;
        rebuild();
    }
}

void ApiDocsNestedFields::add() {
    async::detach(openAndStore(this, std::nullopt));
}

void ApiDocsNestedFields::edit(qsizetype index) {
    if (index >= 0 && index < m_children.size()) {
        async::detach(openAndStore(this, index));
    }
}

// Rebuilding is needed for the indices too: after card 1 of 0, 1, 2 is removed, the old card 2
// would still point at index 2, which no longer exists.
void ApiDocsNestedFields::remove(qsizetype index) {
    if (index >= 0 && index < m_children.size()) {
        m_children.removeAt(index);
        rebuild();
    }
}

// Serves both adding, with no index, and editing. The dialog it opens contains a list of this same
// kind, so fields can be nested to any depth, and each level changes its parent's list only when
// it is saved.
QCoro::Task<> ApiDocsNestedFields::openAndStore(QPointer<ApiDocsNestedFields> self,
                                                std::optional<qsizetype> index) {
    std::optional<ApiBodyFieldDefinition> initial;
    if (index) {
        // The dialog works on a copy, so cancelling leaves the stored field as it was.
        initial = self->m_children.at(*index);
    }
    // Nested fields are always fields of a JSON body.
    const std::optional<ApiBodyFieldDefinition> field = co_await openApiDocsBodyFieldDialog(
        self->m_form, ApiBodyModes::Json, self->m_tools, std::move(initial));
    if (!field || !self || !self->m_form || !self->m_form->isOpen()) {
        co_return;
    }
    // The index was valid before the wait but is tested again, since the list may have become
    // shorter. If it no longer fits, the edit is dropped.
    if (!index) {
        self->m_children.append(*field);
    } else if (*index < self->m_children.size()) {
        self->m_children[*index] = *field;
    }
    self->rebuild();
}

// Throws all cards away and builds them again from m_children, which gives each card its current
// index. The buttons rely on that, so each change to the list must end here.
void ApiDocsNestedFields::rebuild() {
    m_heading->setText(m_forArray ? QStringLiteral("Поля объекта в элементе массива")
                                  : QStringLiteral("Поля объекта"));
    clearLayout(m_cards->layout());
    if (m_children.isEmpty()) {
        auto* empty =
            new AppLabel(m_forArray ? QStringLiteral("Поля объекта внутри элемента массива ещё не добавлены.")
                                    : QStringLiteral("Вложенные поля ещё не добавлены."),
                         AppFonts::body(), &AppThemeContext::appTextMuted, m_cards);
        empty->setElided(false);
        m_cards->layout()->addWidget(empty);
        // With no children the hint takes the place of the cards.
        return;
    }
    for (qsizetype i = 0; i < m_children.size(); ++i) {
        m_cards->layout()->addWidget(card(m_children.at(i), i));
    }
}

// Makes the card for one field. It has no parent at first and gets one when rebuild() adds it to
// the layout. The field is only read while the card is built; the buttons keep the index, not a
// reference to it.
QWidget* ApiDocsNestedFields::card(const ApiBodyFieldDefinition& field, qsizetype index) {
    const auto colour = [this](const QString& type) {
        // A colour function from the tools takes precedence, and the default applies only when
        // none is set.
        return m_tools.badgeColor ? m_tools.badgeColor(type) : apiDocsFieldBadgeColor(type);
    };
    auto* card = new AppTintPanel(&AppThemeContext::appPanelAlt, &apiDocsBoxBorder, 12);
    card->setObjectName(QStringLiteral("nestedFieldCard"));
    card->setAccessibleName(field.name());
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 10, 12);
    row->setSpacing(8);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* name =
        new AppLabel(field.name(), AppFonts::text(16, QFont::Bold), &AppThemeContext::appTextPrimary, card);
    column->addWidget(name);
    auto* badges = new QHBoxLayout;
    badges->setSpacing(6);
    // An array shows its item type too, so a list of integers reads "array", "of", "integer";
    // other fields show one type badge.
    if (field.isArray()) {
        badges->addWidget(new AppFieldBadge(QStringLiteral("array"), QColor::fromRgba(kArrayColor), card));
        badges->addWidget(
            new AppLabel(QStringLiteral("of"), AppFonts::smallBody(), &AppThemeContext::appTextMuted, card));
        badges->addWidget(new AppFieldBadge(field.arrayItemType(), colour(field.arrayItemType()), card));
    } else {
        badges->addWidget(new AppFieldBadge(field.type(), colour(field.type()), card));
    }
    if (field.required()) {
        badges->addWidget(
            new AppFieldBadge(QStringLiteral("required"), QColor::fromRgba(kRequiredColor), card));
    }
    if (field.isDictionary()) {
        badges->addWidget(
            new AppFieldBadge(QStringLiteral("dict"), QColor::fromRgba(kDictionaryColor), card));
    }
    badges->addStretch(1);
    column->addLayout(badges);
    if (!field.description().isEmpty()) {
        auto* description =
            new AppLabel(field.description(), AppFonts::body(), &AppThemeContext::appTextSecondary, card);
        description->setElided(false);
        column->addWidget(description);
    }
    // A dictionary without entries has its badge but no box, so no heading stands above an empty
    // list.
    if (field.isDictionary() && !field.dictionaryEntries().isEmpty()) {
        auto* box = new QLabel(card);
        box->setObjectName(QStringLiteral("nestedDictionary"));
        box->setWordWrap(true);
        box->setTextFormat(Qt::RichText);
        QString html = QStringLiteral("<b>Справочник значений</b>");
        for (const ApiDictionaryEntry& entry : field.dictionaryEntries()) {
            // The label reads its text as HTML, so value and description are escaped. An ampersand
            // or angle bracket in them then appears as typed instead of being read as markup.
            html += QStringLiteral("<br><b style=\"color:#E4A646\">") + entry.value().toHtmlEscaped() +
                    QStringLiteral("</b> - ") + entry.description().toHtmlEscaped();
        }
        box->setText(html);
        column->addWidget(box);
    }
    row->addLayout(column, 1);
    // The closure holds this list and the card's index. It stays correct because the card is
    // replaced whenever the list changes.
    auto* editButton = new AppIconAction(QStringLiteral("Редактировать поле"), AppIcons::edit,
                                         [this, index] { edit(index); });
    editButton->setObjectName(QStringLiteral("editNestedField"));
    // A card per nested field: the names say whose.
    editButton->setAccessibleName(QStringLiteral("Редактировать поле: ") + field.name());
    // Deleting takes effect in the list at once, without a question, but reaches the parent field
    // only when the surrounding form is saved.
    auto* deleteButton = new AppIconAction(
        QStringLiteral("Удалить поле"), AppIcons::deleteOutline, [this, index] { remove(index); }, true);
    deleteButton->setObjectName(QStringLiteral("deleteNestedField"));
    deleteButton->setAccessibleName(QStringLiteral("Удалить поле: ") + field.name());
    row->addWidget(editButton, 0, Qt::AlignTop);
    row->addWidget(deleteButton, 0, Qt::AlignTop);
    return card;
}

} // namespace velmora
