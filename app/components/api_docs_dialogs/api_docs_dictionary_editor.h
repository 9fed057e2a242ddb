#pragma once
// The dictionary values of a parameter or body field dialog: a working copy of the values, one
// row each with edit and delete buttons, and "Добавить значение". Adding and editing go through
// the builder's dictionary-value opener; nothing leaves the copy before the dialog's save.

#include "components/api_docs_dialogs/api_docs_field_dialogs.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace velmora {

class AppFormDialog;

class ApiDocsDictionaryEditor : public QWidget {
    Q_OBJECT
public:
    ApiDocsDictionaryEditor(QList<ApiDictionaryEntry> entries, ApiDocsDictionaryValueOpener opener,
                            AppFormDialog* form, QWidget* parent = nullptr);

    const QList<ApiDictionaryEntry>& entries() const { return m_entries; }

    void add();
    void edit(qsizetype index);
    void remove(qsizetype index);

signals:
    void entriesChanged();

private:
    static QCoro::Task<> openAndStore(QPointer<ApiDocsDictionaryEditor> self, std::optional<qsizetype> index);
    void rebuildRows();

    QList<ApiDictionaryEntry> m_entries;
    ApiDocsDictionaryValueOpener m_opener;
    QPointer<AppFormDialog> m_form;
    QWidget* m_rows;
};

} // namespace velmora
