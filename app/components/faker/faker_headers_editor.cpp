/*
 * Shows response headers as rows and turns each user action into a new map. Adding and editing
 * wait for a dialog in a detached coroutine, while removing acts at once; all three build a
 * changed copy of m_headers and pass it to hand. That method stores the copy, reports it and
 * rebuilds the rows, so m_headers, the owner's data and the screen change together. Rows are never
 * patched one by one.
 */
#include "components/faker/faker_headers_editor.h"

#include "components/faker/faker_ui.h"
#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_form_dialog.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace velmora {

FakerHeadersEditor::FakerHeadersEditor(OrderedStringMap headers, Changed onChanged, QWidget* parent)
    : QWidget(parent), m_headers(std::move(headers)), m_onChanged(std::move(onChanged)) {
    QPushButton* addButton = nullptr;
    m_rows = fakerui::editableList(this, QStringLiteral("Заголовки ответа"),
                                   QStringLiteral("Например, X-Total-Count: 137"), QStringLiteral("Добавить"),
                                   &addButton);
    addButton->setObjectName(QStringLiteral("fakerHeaderAdd"));
    connect(addButton, &QPushButton::clicked, this, &FakerHeadersEditor::add);
    // The first fill calls rebuild directly and not hand, so building the editor does not report a
    // change.
    rebuild();
}

void FakerHeadersEditor::rebuild() {
    // Old rows go first, also when the map is empty; without this the "Заголовков нет" line would
    // be added under leftover rows.
    fakerui::clearRows(m_rows);
    if (m_headers.isEmpty()) {
        m_rows->addWidget(fakerui::muted(QStringLiteral("Заголовков нет"), this));
        return;
    }
    for (const auto& [name, value] : m_headers) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("fakerHeaderRow"));
        row->setAccessibleName(name + QStringLiteral(": ") + value);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AppLabel(name, AppFonts::code(13), &AppThemeContext::appTextPrimary), 1);
        layout->addWidget(fakerui::muted(value), 1);
        // The name is copied into the closure because the loop's reference points into m_headers,
        // which hand replaces while the buttons may still exist.
        auto* change =
            new AppIconAction(QStringLiteral("Изменить"), AppIcons::edit, [this, n = name] { edit(n); });
        auto* drop = new AppIconAction(
            QStringLiteral("Удалить"), AppIcons::deleteOutline, [this, n = name] { remove(n); }, true);
        // Every row has these two: each is named after its header.
        change->setAccessibleName(QStringLiteral("Изменить: ") + name);
        drop->setAccessibleName(QStringLiteral("Удалить: ") + name);
        layout->addWidget(change);
        layout->addWidget(drop);
        m_rows->addWidget(row);
    }
}

void FakerHeadersEditor::hand(OrderedStringMap headers) {
    // The map is stored before the callback runs, so a callback that reads headers() already gets
    // the new content.
    m_headers = std::move(headers);
    if (m_onChanged) {
        m_onChanged(m_headers);
    }
    rebuild();
}

void FakerHeadersEditor::add() {
    // The lambda captures nothing and takes the pointer as a parameter: parameters are kept in the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    async::detach([](QPointer<FakerHeadersEditor> self) -> QCoro::Task<> {
        auto header = co_await showFakerHeaderDialog(self);
        // The editor may have been destroyed while the dialog was open, which leaves self null; a
        // cancelled dialog gives no header. In both cases nothing is reported.
        if (!self || !header) {
            co_return;
        }
        // The map is copied after the dialog closes, so changes made to it in the meantime are
        // kept.
        OrderedStringMap next = self->m_headers;
        next.set(header->first, header->second);
        self->hand(std::move(next));
    }(this));
}

void FakerHeadersEditor::edit(const QString& name) {
    const std::optional<QString> value = m_headers.value(name);
    if (!value) {
        return;
    }
    // The name and value are passed by value because the caller's reference may be gone by the
    // time the dialog closes.
    async::detach([](QPointer<FakerHeadersEditor> self, QString old, QString oldValue) -> QCoro::Task<> {
        auto header = co_await showFakerHeaderDialog(self, old, oldValue);
        if (!self || !header) {
            co_return;
        }
        OrderedStringMap next = self->m_headers;
        // With A: 1 and B: 2, editing A into C: 3 gives B: 2, C: 3, and editing A into B: 9 leaves
        // only B: 9. Removing first is what prevents the old name from staying beside the new one.
        next.remove(old);
        next.set(header->first, header->second);
        self->hand(std::move(next));
    }(this, name, *value));
}

void FakerHeadersEditor::remove(const QString& name) {
    OrderedStringMap next = m_headers;
    // A name that is not in the map changes nothing, so onChanged is not called.
    if (next.remove(name)) {
        hand(std::move(next));
    }
}

QCoro::Task<std::optional<std::pair<QString, QString>>> showFakerHeaderDialog(QWidget* context, QString name,
                                                                              QString value) {
    using Header = std::pair<QString, QString>;
    auto build = [name, value](AppFormDialog& form) {
        AppTextField* nameField = form.addField({.label = QStringLiteral("Имя"),
                                                 .placeholder = QStringLiteral("X-Total-Count"),
                                                 .monospace = true});
        AppTextField* valueField = form.addField(
            {.label = QStringLiteral("Значение"), .placeholder = QStringLiteral("137 или {req.query.page}")});
        nameField->setText(name);
        valueField->setText(value);
        nameField->setObjectName(QStringLiteral("fakerHeaderName"));
        valueField->setObjectName(QStringLiteral("fakerHeaderValue"));
        // Runs on submit and reads the fields as they are then. A name of spaces alone gives no
        // header, while an empty value is accepted: "  X-A " with nothing beside it becomes the
        // pair "X-A" and "".
        return [nameField, valueField]() -> std::optional<Header> {
            const QString trimmed = nameField->text().trimmed();
            if (trimmed.isEmpty()) {
                return std::nullopt;
            }
            return Header(trimmed, valueField->text().trimmed());
        };
    };
    co_return co_await showFormDialog<Header>(
        context,
        {.title = kFakerHeaderDialogName, .icon = AppIcons::label, .submitLabel = QStringLiteral("Готово")},
        std::move(build));
}

} // namespace velmora
