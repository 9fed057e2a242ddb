#pragma once
// The dialog before a documented request is sent: the body text and the path and query values
// to send, the request's saved payload presets (choose, save, update, delete), and every local
// file the send will read, with its size. It stores nothing: "Отправить" hands back the payload
// and the edited preset list, closing it in any other way hands back nothing.

#include "models/api_docs/api_request_definition.h"
#include "models/api_docs/request_run.h"
#include "widgets/app_dialog.h"
#include "widgets/app_modal.h"

#include <QCoro/QCoroTask>

#include <map>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class AppIconAction;

struct PayloadDialogResult {
    QString body;
    QList<ApiPayloadPreset> presets;
    OrderedStringMap pathValues;
    OrderedStringMap queryValues;
};

// The files are the local files a send of the request reads, listed for the user to see.
QCoro::Task<std::optional<PayloadDialogResult>> showRequestPayloadDialog(QWidget* context,
                                                                         ApiRequestDefinition request,
                                                                         QString initialBody,
                                                                         QList<RequestLocalFile> files);

// The method badge in the header; "Отправить" completes with the payload, every other way out
// with nothing.
class RequestPayloadDialog : public AppDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Параметры и тело запроса");

    RequestPayloadDialog(ApiRequestDefinition request, QString initialBody, QList<RequestLocalFile> files,
                         ModalController<PayloadDialogResult> modal, QWidget* parent = nullptr);

    bool bodyEditable() const;
    bool canSavePreset() const;
    PayloadDialogResult currentResult() const;
    const QList<ApiPayloadPreset>& presets() const { return m_presets; }
    std::optional<QString> selectedPresetId() const { return m_selected; }

    // "Из документации" (none) or a preset.
    void selectPreset(std::optional<QString> id);
    QCoro::Task<> savePreset();
    QCoro::Task<> deletePreset();

    QComboBox* presetBox() const { return m_presetBox; }
    QPushButton* saveButton() const { return m_saveButton; }
    AppIconAction* deleteButton() const { return m_deleteButton; }
    QPlainTextEdit* bodyEdit() const { return m_body; }
    QLineEdit* pathInput(const QString& name) const;
    QLineEdit* queryInput(const QString& name) const;
    QWidget* footer() const { return m_footer; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* cancelButton() const { return m_cancel; }
    QWidget* filesSection() const { return m_files; }

private:
    struct Parts;
    RequestPayloadDialog(ApiRequestDefinition request, QString initialBody,
                         const QList<RequestLocalFile>& files, ModalController<PayloadDialogResult> modal,
                         QWidget* parent, Parts parts);
    static Parts makeParts(const ApiRequestDefinition& request);

    struct Param {
        QString name;
        QString firstExample;
        QLineEdit* input = nullptr;
    };
    QWidget* buildParamSection(const QString& title, const QList<ApiParameterDefinition>& params,
                               std::vector<Param>& into);
    QWidget* buildFilesSection(const QList<RequestLocalFile>& files);
    QWidget* buildBodySection();
    void refreshPresets();
    void applyValues(const OrderedStringMap* path, const OrderedStringMap* query);
    static OrderedStringMap valuesOf(const std::vector<Param>& params);

    ApiRequestDefinition m_request;
    QString m_initialBody;
    ModalController<PayloadDialogResult> m_modal;
    QList<ApiPayloadPreset> m_presets;
    std::optional<QString> m_selected;
    std::vector<Param> m_pathParams;
    std::vector<Param> m_queryParams;

    QComboBox* m_presetBox = nullptr;
    QPushButton* m_saveButton = nullptr;
    AppIconAction* m_deleteButton = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QWidget* m_files = nullptr;
    QWidget* m_footer = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace velmora
