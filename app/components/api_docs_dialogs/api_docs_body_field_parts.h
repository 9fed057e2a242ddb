#pragma once
// Parts of the body field dialog: the file box of a "file" field and the nested fields of an
// object (or of the objects of an array), each nested field edited by the body field dialog opened
// over this one. Both keep working copies that reach the field only when its dialog saves.

#include "components/api_docs_dialogs/api_docs_field_dialogs.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace velmora {

class AppFormDialog;
class AppIconAction;

class ApiDocsFileBox : public QWidget {
    Q_OBJECT
public:
    ApiDocsFileBox(QString path, plugins::FileDialogs* dialogs, AppFormDialog* form,
                   QWidget* parent = nullptr);

    QString path() const { return m_path; }
    void setPath(QString path);
    void choose();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static QCoro::Task<> chooseFile(QPointer<ApiDocsFileBox> self);
    void showPath();

    QString m_path;
    plugins::FileDialogs* m_dialogs;
    QPointer<AppFormDialog> m_form;
    QLabel* m_shown;
    QPushButton* m_choose;
    AppIconAction* m_clear;
};

class ApiDocsNestedFields : public QWidget {
    Q_OBJECT
public:
    ApiDocsNestedFields(QList<ApiBodyFieldDefinition> children, ApiDocsFieldDialogTools tools,
                        AppFormDialog* form, QWidget* parent = nullptr);

    const QList<ApiBodyFieldDefinition>& children() const { return m_children; }
    // The texts follow whether the parent is an object or an array of objects.
    void setForArray(bool forArray);

    void add();
    void edit(qsizetype index);
    void remove(qsizetype index);

private:
    static QCoro::Task<> openAndStore(QPointer<ApiDocsNestedFields> self, std::optional<qsizetype> index);
    void rebuild();
    QWidget* card(const ApiBodyFieldDefinition& field, qsizetype index);

    QList<ApiBodyFieldDefinition> m_children;
    ApiDocsFieldDialogTools m_tools;
    QPointer<AppFormDialog> m_form;
    bool m_forArray = false;
    QLabel* m_heading;
    QWidget* m_cards;
};

} // namespace velmora
