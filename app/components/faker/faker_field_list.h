#pragma once
// A titled list of field rules with a summary row each. Adding, editing (through the field rule
// dialog) and deleting never change the list it shows: the new list goes to onChanged, and the
// list then shows it. Types are named as the catalog it is handed names them.

#include "models/faker/faker_models.h"
#include "models/faker/faker_type_catalog.h"

#include <QWidget>

#include <functional>

class QPushButton;
class QVBoxLayout;

namespace velmora {

class FakerFieldList : public QWidget {
    Q_OBJECT
public:
    using Changed = std::function<void(QList<FakerFieldRule>)>;
    FakerFieldList(FakerTypeCatalog types, const QString& title, const QString& subtitle,
                   QList<FakerFieldRule> rules, const QString& addLabel, Changed onChanged,
                   QWidget* parent = nullptr);

    const QList<FakerFieldRule>& rules() const { return m_rules; }
    // The add button's name for assistive technology where its label alone repeats another's.
    void setAddAccessibleName(const QString& name);
    void setRules(QList<FakerFieldRule> rules);
    // What the buttons do.
    void add();
    void edit(int index);
    void remove(int index);

private:
    void rebuild();
    void hand(QList<FakerFieldRule> rules);

    FakerTypeCatalog m_types;
    QList<FakerFieldRule> m_rules;
    Changed m_onChanged;
    QVBoxLayout* m_rows = nullptr;
    QPushButton* m_add = nullptr;
};

} // namespace velmora
