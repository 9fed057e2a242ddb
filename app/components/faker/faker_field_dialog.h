#pragma once
// The field rule dialog: three tabs (the name and type, the rules of the type's kind, and what is
// taken from the request). It works on a copy and completes with the edited rule, or with nothing
// when closed any other way than "Готово". The types it offers and names are the catalog's it is
// handed.

#include "models/faker/faker_models.h"
#include "models/faker/faker_type_catalog.h"
#include "widgets/app_dialog.h"
#include "widgets/app_modal.h"

#include <QCoro/QCoroTask>

#include <optional>

class QComboBox;
class QTabWidget;
class QVBoxLayout;

namespace velmora {

class AppSwitch;
class AppTextField;
class AppLabel;

inline const QString kFakerFieldDialogName = QStringLiteral("Правило поля");

struct FakerFieldInputs {
    FakerFieldRule rule;
    FakerTypeCatalog types;
    bool lockName = false; // a path parameter's name is shown, not edited
};

QCoro::Task<std::optional<FakerFieldRule>> showFakerFieldDialog(QWidget* context, FakerFieldInputs inputs);

class FakerFieldDialog : public AppDialog {
    Q_OBJECT
public:
    FakerFieldDialog(FakerFieldInputs inputs, ModalController<FakerFieldRule> controller,
                     QWidget* parent = nullptr);

    // The edited copy, or none while the name is blank.
    std::optional<FakerFieldRule> result() const;
    void save();
    FakerValueKind kind() const;

    AppTextField* nameField() const { return m_name; }
    QComboBox* typeBox() const { return m_typeBox; }
    QTabWidget* tabs() const { return m_tabs; }
    QString hintText() const;
    const QList<FakerFieldRule>& children() const { return m_children; }

private:
    struct Parts;
    FakerFieldDialog(FakerFieldInputs inputs, ModalController<FakerFieldRule> controller, QWidget* parent,
                     Parts parts);
    static Parts makeParts(const FakerFieldInputs& inputs);
    static QWidget* makeMainTab(const FakerFieldInputs& inputs, Parts& parts);
    static QWidget* makeRulesTab(const FakerFieldRule& rule, Parts& parts);
    static QWidget* makeSubstitutionTab(const FakerFieldRule& rule, Parts& parts);
    void chooseType(const QString& type);
    void refresh();
    void rebuildChildren();
    void editItems();
    void editChild(int index);

    FakerFieldRule m_rule;
    FakerTypeCatalog m_types;
    ModalController<FakerFieldRule> m_controller;
    QString m_type;
    FakerRuleBox m_items;
    QList<FakerFieldRule> m_children;
    QTabWidget* m_tabs = nullptr;
    AppTextField* m_name = nullptr;
    QComboBox* m_typeBox = nullptr;
    AppLabel* m_hint = nullptr;
    AppSwitch* m_required = nullptr;
    AppSwitch* m_nullable = nullptr;
    AppSwitch* m_unique = nullptr;
    QWidget* m_uniqueRow = nullptr;
    // "Мин. длина", "Минимум" and "Мин. элементов" are one value; the same for the maxima.
    QList<AppTextField*> m_mins;
    QList<AppTextField*> m_maxs;
    AppTextField* m_length = nullptr;
    AppTextField* m_pattern = nullptr;
    AppTextField* m_format = nullptr;
    AppTextField* m_count = nullptr;
    AppTextField* m_enum = nullptr;
    AppTextField* m_value = nullptr;
    AppTextField* m_reference = nullptr;
    AppTextField* m_fallback = nullptr;
    AppTextField* m_template = nullptr;
    QWidget* m_noRules = nullptr;
    QWidget* m_enumBlock = nullptr;
    QWidget* m_stringBlock = nullptr;
    QWidget* m_numberBlock = nullptr;
    QWidget* m_arrayBlock = nullptr;
    QWidget* m_objectBlock = nullptr;
    AppLabel* m_itemsSummary = nullptr;
    QVBoxLayout* m_childrenList = nullptr;
};

} // namespace velmora
