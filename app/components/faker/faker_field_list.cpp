/*
 * Shows a list of field rules as rows and replaces that list as a whole on every change. Adding,
 * editing and removing each alter a copy of m_rules and pass it to hand(), which tells the
 * callback, stores the copy and builds the rows anew. Adding and editing wait in a coroutine for
 * the field dialog, so the widget may be gone or hold other rules by the time the answer comes,
 * and both check for that before going on.
 */
#include "components/faker/faker_field_list.h"

#include "components/faker/faker_field_dialog.h"
#include "components/faker/faker_rule_text.h"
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

FakerFieldList::FakerFieldList(FakerTypeCatalog types, const QString& title, const QString& subtitle,
                               QList<FakerFieldRule> rules, const QString& addLabel, Changed onChanged,
                               QWidget* parent)
    : QWidget(parent), m_types(std::move(types)), m_rules(std::move(rules)),
      m_onChanged(std::move(onChanged)) {
    // Sets m_add as well as m_rows, so it comes before the button is wired up and before
    // rebuild(), which fills m_rows.
    m_rows = fakerui::editableList(this, title, subtitle, addLabel, &m_add);
    m_add->setObjectName(QStringLiteral("fakerFieldListAdd"));
    connect(m_add, &QPushButton::clicked, this, &FakerFieldList::add);
    rebuild();
}

void FakerFieldList::setAddAccessibleName(const QString& name) {
    m_add->setAccessibleName(name);
}

// Doesn't call m_onChanged: the owner can push rules in without being told of its own change.
void FakerFieldList::setRules(QList<FakerFieldRule> rules) {
    m_rules = std::move(rules);
    rebuild();
}

// The row buttons capture an index, not a rule, so all rows are remade whenever m_rules changes; a
// row left over would edit or remove its neighbour.
void FakerFieldList::rebuild() {
    fakerui::clearRows(m_rows);
    if (m_rules.isEmpty()) {
        m_rows->addWidget(fakerui::muted(QStringLiteral("Пока пусто"), this));
        return;
    }
    for (int i = 0; i < m_rules.size(); ++i) {
        const FakerFieldRule& rule = m_rules[i];
        auto* row = new AppTintPanel(&AppThemeContext::appPanelAlt, &AppThemeContext::appBorder, 8, this);
        row->setObjectName(QStringLiteral("fakerRuleRow"));
        const QString summary = fakerRuleSummary(m_types, rule);
        row->setAccessibleName(rule.name);
        row->setAccessibleDescription(summary);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 8, 8, 8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* first = new QHBoxLayout;
        first->setSpacing(8);
        first->addWidget(new AppLabel(rule.name, AppFonts::label(), &AppThemeContext::appTextPrimary), 0);
        first->addWidget(new FakerTypeBadge(rule.type));
        first->addStretch(1);
        texts->addLayout(first);
        AppLabel* summaryLabel = fakerui::muted(summary);
        summaryLabel->setObjectName(QStringLiteral("fakerRuleSummary"));
        texts->addWidget(summaryLabel);
        layout->addLayout(texts, 1);
        auto* change = new AppIconAction(QStringLiteral("Изменить"), AppIcons::edit, [this, i] { edit(i); });
        auto* drop = new AppIconAction(
            QStringLiteral("Удалить"), AppIcons::deleteOutline, [this, i] { remove(i); }, true);
        // Every row has these two: each is named after its field.
        change->setAccessibleName(QStringLiteral("Изменить: ") + rule.name);
        drop->setAccessibleName(QStringLiteral("Удалить: ") + rule.name);
        layout->addWidget(change);
        layout->addWidget(drop);
        m_rows->addWidget(row);
    }
}

// The callback runs first, while m_rules still holds the old list, because setRules() then moves
// the new one away.
void FakerFieldList::hand(QList<FakerFieldRule> rules) {
    if (m_onChanged) {
        m_onChanged(rules);
    }
    setRules(std::move(rules));
}

void FakerFieldList::add() {
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine frame,
    // while captures would die with the temporary lambda at the first suspension.
    async::detach([](QPointer<FakerFieldList> self) -> QCoro::Task<> {
        FakerFieldRule fresh(QStringLiteral("field"));
        // Made apart from the co_await: a braced argument inside it is destroyed twice.
        QCoro::Task<std::optional<FakerFieldRule>> asking =
            showFakerFieldDialog(self, {std::move(fresh), self->m_types});
        auto rule = co_await std::move(asking);
        if (!self || !rule) {
            co_return;
        }
        // Read after the wait, so changes made while the dialog was open are kept.
        QList<FakerFieldRule> next = self->m_rules;
        next.append(std::move(*rule));
        self->hand(std::move(next));
    }(this));
}

void FakerFieldList::edit(int index) {
    if (index < 0 || index >= m_rules.size()) {
        return;
    }
    async::detach([](QPointer<FakerFieldList> self, FakerFieldRule original, int at) -> QCoro::Task<> {
        QCoro::Task<std::optional<FakerFieldRule>> asking =
            showFakerFieldDialog(self, {original, self->m_types});
        auto rule = co_await std::move(asking);
        // The list may have changed meanwhile: the edit lands where that rule still stands.
        if (!self || !rule || at >= self->m_rules.size() || !(self->m_rules[at] == original)) {
            co_return;
        }
        QList<FakerFieldRule> next = self->m_rules;
        next[at] = std::move(*rule);
        self->hand(std::move(next));
    }(this, m_rules[index], index));
}

void FakerFieldList::remove(int index) {
    if (index < 0 || index >= m_rules.size()) {
        return;
    }
    QList<FakerFieldRule> next = m_rules;
    next.removeAt(index);
    hand(std::move(next));
}

} // namespace velmora
