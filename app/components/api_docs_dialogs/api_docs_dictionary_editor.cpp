/*
 * Draws one row per dictionary value from m_entries and changes that list in three ways: append,
 * replace by index and remove by index. A change that goes through ends with the same two steps,
 * rebuilding the rows and then emitting entriesChanged, so a listener that calls entries() reads
 * the new list. Append and replace share one coroutine that waits for the opener's answer and then
 * checks that the widget and its form are still there, while removal is immediate. The row buttons
 * hold plain indexes, which stay right because the rows are built anew after each change.
 */
#include "components/api_docs_dialogs/api_docs_dictionary_editor.h"

#include "components/api_docs_dialogs/api_docs_dialog_controls.h"
#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_button_style.h"
#include "widgets/app_form_dialog.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

ApiDocsDictionaryEditor::ApiDocsDictionaryEditor(QList<ApiDictionaryEntry> entries,
                                                 ApiDocsDictionaryValueOpener opener, AppFormDialog* form,
                                                 QWidget* parent)
    : QWidget(parent), m_entries(std::move(entries)), m_opener(std::move(opener)), m_form(form),
      m_rows(new QWidget(this)) {
    setObjectName(QStringLiteral("dictionaryEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(apiDocsDialogHeading(QStringLiteral("Справочник значений"), this));
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    column->addWidget(m_rows);
    auto* addButton =
        AppButtonStyle::make(QStringLiteral("Добавить значение"), AppButtonStyle::Kind::secondary, this);
    addButton->setObjectName(QStringLiteral("addDictionaryValue"));
    // The icon is rendered with the accent colour of the moment, so it has to be painted again
    // when the theme changes.
    const auto paintIcon = [addButton] {
        addButton->setIcon(AppIcons::add.icon(18, AppThemeContext::appAccent()));
    };
    paintIcon();
    AppThemeContext::onThemeChanged(addButton, paintIcon);
    connect(addButton, &QPushButton::clicked, this, &ApiDocsDictionaryEditor::add);
    column->addWidget(addButton, 0, Qt::AlignLeft);
    // Needs the layout given to m_rows above. It draws the starting values without emitting
    // entriesChanged.
    rebuildRows();
}

void ApiDocsDictionaryEditor::add() {
    // Returns at once; the new row appears only when the coroutine resumes with an entry.
    async::detach(openAndStore(this, std::nullopt));
}

void ApiDocsDictionaryEditor::edit(qsizetype index) {
    if (index >= 0 && index < m_entries.size()) {
        async::detach(openAndStore(this, index));
    }
}

void ApiDocsDictionaryEditor::remove(qsizetype index) {
    // An index outside the list is ignored without a signal.
    if (index >= 0 && index < m_entries.size()) {
        m_entries.removeAt(index);
        rebuildRows();
        emit entriesChanged();
    }
}

// Static, with a QPointer in place of this, so that after the wait it can tell whether the widget
// was destroyed. No index means append; an index means replace that entry.
QCoro::Task<> ApiDocsDictionaryEditor::openAndStore(QPointer<ApiDocsDictionaryEditor> self,
                                                    std::optional<qsizetype> index) {
    // The frame keeps its own copy of the opener: the list may be gone when the dialog ends.
    const ApiDocsDictionaryValueOpener opener = self->m_opener;
    if (!opener) {
        co_return;
    }
    std::optional<ApiDictionaryEntry> initial;
    if (index) {
        // Nothing is awaited between the range check in edit() and this read, so the index is
        // still valid here.
        initial = self->m_entries.at(*index);
    }
    const std::optional<ApiDictionaryEntry> entry = co_await opener(std::move(initial));
    // The dialog this list belongs to may have ended meanwhile.
    if (!entry || !self || !self->m_form || !self->m_form->isOpen()) {
        co_return;
    }
    // The range is tested again because the list can shrink during the wait: with index 2 and only
    // two entries left, 2 < 2 fails and the answer is dropped.
    if (index && *index < self->m_entries.size()) {
        self->m_entries[*index] = *entry;
    } else if (!index) {
        self->m_entries.append(*entry);
    } else {
        co_return;
    }
    self->rebuildRows();
    emit self->entriesChanged();
}

void ApiDocsDictionaryEditor::rebuildRows() {
    QLayout* rows = m_rows->layout();
    while (QLayoutItem* item = rows->takeAt(0)) {
        // Later: the row's own delete button may be the one being pressed.
        item->widget()->hide();
        item->widget()->deleteLater();
        // takeAt gives the layout item to the caller, and deleting it leaves its widget alone, so
        // the two are released separately.
        delete item;
    }
    // The hint sits in the layout like a row, so the loop above clears it on the next rebuild.
    if (m_entries.isEmpty()) {
        auto* empty = new AppLabel(QStringLiteral("Добавьте значения справочника."), AppFonts::body(),
                                   &AppThemeContext::appTextMuted, m_rows);
        rows->addWidget(empty);
        return;
    }
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const ApiDictionaryEntry& entry = m_entries.at(i);
        auto* row = new QWidget(m_rows);
        row->setObjectName(QStringLiteral("dictionaryRow"));
        row->setAccessibleName(entry.value());
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 8, 8);
        line->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(
            new AppLabel(entry.value(), AppFonts::label(), &AppThemeContext::appTextPrimary, row));
        texts->addWidget(new AppLabel(entry.description(), AppFonts::smallBody(),
                                      &AppThemeContext::appTextSecondary, row));
        line->addLayout(texts, 1);
        auto* editButton = new AppIconAction(QStringLiteral("Редактировать значение"), AppIcons::edit,
                                             [this, i] { edit(i); });
        editButton->setObjectName(QStringLiteral("editDictionaryValue"));
        editButton->setAccessibleName(QStringLiteral("Редактировать значение: ") + entry.value());
        auto* deleteButton = new AppIconAction(
            QStringLiteral("Удалить значение"), AppIcons::deleteOutline, [this, i] { remove(i); }, true);
        deleteButton->setObjectName(QStringLiteral("deleteDictionaryValue"));
        deleteButton->setAccessibleName(QStringLiteral("Удалить значение: ") + entry.value());
        line->addWidget(editButton);
        line->addWidget(deleteButton);
        rows->addWidget(row);
    }
}

} // namespace velmora
