#include "components/faker/faker_headers_editor.h"

#include "components/faker/faker_field_dialog.h"
#include "components/faker/faker_ui.h"
#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace velmora {

FakerHeadersEditor::FakerHeadersEditor(OrderedStringMap headers, Changed onChanged, QWidget* parent)
    : QWidget(parent), m_headers(std::move(headers)), m_onChanged(std::move(onChanged)) {
    setAccessibleName(QStringLiteral("Заголовки ответа"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(fakerui::sectionHeader(QStringLiteral("Заголовки ответа"),
                                             QStringLiteral("Например, X-Total-Count: 137"), this),
                      1);
    auto* addButton =
        fakerui::button(QStringLiteral("Добавить"), AppButtonStyle::Kind::ghost, AppIcons::add, this);
    addButton->setObjectName(QStringLiteral("fakerHeaderAdd"));
    connect(addButton, &QPushButton::clicked, this, &FakerHeadersEditor::add);
    header->addWidget(addButton, 0, Qt::AlignTop);
    column->addLayout(header);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    column->addLayout(m_rows);
    rebuild();
}

void FakerHeadersEditor::rebuild() {
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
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
        layout->addWidget(
            new AppIconAction(QStringLiteral("Изменить"), AppIcons::edit, [this, n = name] { edit(n); }));
        layout->addWidget(new AppIconAction(
            QStringLiteral("Удалить"), AppIcons::deleteOutline, [this, n = name] { remove(n); }, true));
        m_rows->addWidget(row);
    }
}

void FakerHeadersEditor::hand(OrderedStringMap headers) {
    m_headers = std::move(headers);
    if (m_onChanged) {
        m_onChanged(m_headers);
    }
    rebuild();
}

void FakerHeadersEditor::add() {
    async::detach([](QPointer<FakerHeadersEditor> self) -> QCoro::Task<> {
        auto header = co_await showFakerHeaderDialog(self);
        if (!self || !header) {
            co_return;
        }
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
    async::detach([](QPointer<FakerHeadersEditor> self, QString old, QString oldValue) -> QCoro::Task<> {
        auto header = co_await showFakerHeaderDialog(self, old, oldValue);
        if (!self || !header) {
            co_return;
        }
        OrderedStringMap next = self->m_headers;
        next.remove(old);
        next.set(header->first, header->second);
        self->hand(std::move(next));
    }(this, name, *value));
}

void FakerHeadersEditor::remove(const QString& name) {
    OrderedStringMap next = m_headers;
    if (next.remove(name)) {
        hand(std::move(next));
    }
}

} // namespace velmora
