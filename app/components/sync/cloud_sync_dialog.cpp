#include "components/sync/cloud_sync_dialog.h"

#include "components/sync/cloud_dialog_parts.h"
#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_button_style.h"
#include "widgets/app_label.h"
#include "widgets/app_loading_view.h"
#include "widgets/app_painted.h"
#include "widgets/app_progress_ring.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

QWidget* column(QWidget* parent, int spacing) {
    auto* w = new QWidget(parent);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return w;
}

QPushButton* button(const QString& text, AppButtonStyle::Kind kind, const QString& name, QWidget* parent) {
    QPushButton* b = AppButtonStyle::make(text, kind, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

struct CloudSyncDialog::Parts {
    QWidget* body;
    QWidget* loadingView;
    QWidget* noKeyView;
    QWidget* keyView;
    QPushButton* createKey;
    QPushButton* pasteKey;
    AppLabel* cloudLine;
    AppLabel* stateLine;
    QPushButton* upload;
    QPushButton* download;
    QPushButton* keyButton;
    QProgressBar* progress;
};

// The three views of the body (loading, without a key, with one); render() shows one of them.
CloudSyncDialog::Parts CloudSyncDialog::makeParts(const QString& projectName) {
    Parts parts{};
    parts.body = new QWidget;
    auto* layout = new QVBoxLayout(parts.body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* loading = new AppLoadingView(28, parts.body);
    loading->setPadding(QMargins(0, 24, 0, 24));
    parts.loadingView = loading;
    layout->addWidget(parts.loadingView);

    // Without a key.
    parts.noKeyView = column(parts.body, 10);
    auto* noKey = static_cast<QVBoxLayout*>(parts.noKeyView->layout());
    noKey->addWidget(
        wrappingLabel(QStringLiteral("Проекты шифруются на этом устройстве. Сервер хранит только "
                                     "зашифрованные данные и не знает ни содержимого, ни названий."),
                      AppFonts::body(), &AppThemeContext::appTextSecondary));
    noKey->addSpacing(4);
    parts.createKey = button(QStringLiteral("Создать ключ"), AppButtonStyle::Kind::primary,
                             QStringLiteral("syncCreateKey"), parts.noKeyView);
    parts.pasteKey = button(QStringLiteral("Вставить существующий ключ"), AppButtonStyle::Kind::secondary,
                            QStringLiteral("syncPasteKey"), parts.noKeyView);
    noKey->addWidget(parts.createKey);
    noKey->addWidget(parts.pasteKey);
    noKey->addWidget(wrappingLabel(QStringLiteral("Ключ можно перенести на другое устройство вручную."),
                                   AppFonts::smallBody(), &AppThemeContext::appTextMuted));
    layout->addWidget(parts.noKeyView);

    // With a key.
    parts.keyView = column(parts.body, 12);
    auto* withKey = static_cast<QVBoxLayout*>(parts.keyView->layout());
    auto* panel =
        new AppTintPanel(&AppThemeContext::appPanelAlt, &AppThemeContext::appBorder, 12, parts.keyView);
    panel->setObjectName(QStringLiteral("syncPanel"));
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(14, 12, 14, 12);
    panelColumn->setSpacing(4);
    auto* name = new AppLabel(projectName, AppFonts::label(), &AppThemeContext::appTextPrimary, panel);
    name->setObjectName(QStringLiteral("syncProjectName"));
    panelColumn->addWidget(name);
    parts.cloudLine = new AppLabel(QString(), AppFonts::body(), &AppThemeContext::appTextSecondary, panel);
    parts.cloudLine->setObjectName(QStringLiteral("syncCloudLine"));
    panelColumn->addWidget(parts.cloudLine);
    parts.stateLine = new AppLabel(QString(), AppFonts::smallBody(), &AppThemeContext::appTextMuted, panel);
    parts.stateLine->setObjectName(QStringLiteral("syncStateLine"));
    panelColumn->addWidget(parts.stateLine);
    withKey->addWidget(panel);
    auto* pair = new QWidget(parts.keyView);
    auto* pairRow = new QHBoxLayout(pair);
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->setSpacing(10);
    parts.upload = button(QStringLiteral("Выгрузить"), AppButtonStyle::Kind::primary,
                          QStringLiteral("syncUpload"), pair);
    const auto paintUploadIcon = [upload = parts.upload] {
        upload->setIcon(AppIcons::upload.icon(18, AppThemeContext::appOnAccent()));
    };
    paintUploadIcon();
    AppThemeContext::onThemeChanged(parts.upload, paintUploadIcon);
    parts.download = button(QStringLiteral("Скачать"), AppButtonStyle::Kind::secondary,
                            QStringLiteral("syncDownload"), pair);
    pairRow->addWidget(parts.upload, 1);
    pairRow->addWidget(parts.download, 1);
    withKey->addWidget(pair);
    parts.keyButton = button(QStringLiteral("Ключ синхронизации"), AppButtonStyle::Kind::secondary,
                             QStringLiteral("syncKeyButton"), parts.keyView);
    parts.keyButton->setAccessibleName(QStringLiteral("Показать ключ синхронизации"));
    withKey->addWidget(parts.keyButton);
    parts.progress = new QProgressBar(parts.keyView);
    parts.progress->setObjectName(QStringLiteral("syncProgress"));
    parts.progress->setAccessibleName(QStringLiteral("Синхронизация"));
    parts.progress->setRange(0, 0);
    parts.progress->setTextVisible(false);
    parts.progress->setFixedHeight(4);
    withKey->addWidget(parts.progress);
    layout->addWidget(parts.keyView);

    return parts;
}

CloudSyncDialog::CloudSyncDialog(CloudSyncWork& work, ApiDocumentationProject project,
                                 ModalController<bool> modal, QWidget* parent)
    : CloudSyncDialog(work, project, modal, parent, makeParts(project.name())) {}

CloudSyncDialog::CloudSyncDialog(CloudSyncWork& work, ApiDocumentationProject project,
                                 ModalController<bool> modal, QWidget* parent, Parts parts)
    : AppDialog({.title = QStringLiteral("Синхронизация в облаке"),
                 .body = parts.body,
                 .icon = AppIcons::cloud,
                 .maxWidth = kMaxWidth,
                 .closeAction = [modal] { modal.dismiss(); }},
                parent),
      m_work(work), m_project(std::move(project)), m_modal(std::move(modal)),
      m_loadingView(parts.loadingView), m_noKeyView(parts.noKeyView), m_keyView(parts.keyView),
      m_createKey(parts.createKey), m_pasteKey(parts.pasteKey), m_cloudLine(parts.cloudLine),
      m_stateLine(parts.stateLine), m_upload(parts.upload), m_download(parts.download),
      m_keyButton(parts.keyButton), m_progress(parts.progress) {
    setObjectName(QStringLiteral("cloudSyncDialog"));
    connect(m_createKey, &QPushButton::clicked, this, &CloudSyncDialog::setUpKey);
    connect(m_pasteKey, &QPushButton::clicked, this, &CloudSyncDialog::setUpKey);
    connect(m_upload, &QPushButton::clicked, this, &CloudSyncDialog::upload);
    connect(m_download, &QPushButton::clicked, this, &CloudSyncDialog::download);
    connect(m_keyButton, &QPushButton::clicked, this, &CloudSyncDialog::manageKey);
    render();
}

void CloudSyncDialog::refresh() {
    async::detach(runRefresh(this));
}

void CloudSyncDialog::upload() {
    if (!m_busy) {
        async::detach(runUpload(this, false));
    }
}

void CloudSyncDialog::download() {
    if (!m_busy && m_cloud) {
        async::detach(runDownload(this));
    }
}

void CloudSyncDialog::setUpKey() {
    if (!m_busy) {
        async::detach(runKeySetup(this, false));
    }
}

void CloudSyncDialog::manageKey() {
    if (!m_busy && m_keyText) {
        async::detach(runKeyManagement(this));
    }
}

void CloudSyncDialog::showView(View view) {
    m_hasKey = view.keyText.has_value();
    m_keyText = std::move(view.keyText);
    m_state = std::move(view.state);
    m_cloud = std::move(view.cloud);
    m_loading = false;
    render();
}

void CloudSyncDialog::setBusy(bool busy) {
    m_busy = busy;
    render();
}

void CloudSyncDialog::render() {
    m_loadingView->setVisible(m_loading);
    m_noKeyView->setVisible(!m_loading && !m_hasKey);
    m_keyView->setVisible(!m_loading && m_hasKey);
    m_createKey->setEnabled(!m_busy);
    m_pasteKey->setEnabled(!m_busy);
    m_cloudLine->setText(m_cloud ? QStringLiteral("В облаке: ревизия %1").arg(m_cloud->revision)
                                 : QStringLiteral("В облаке ещё нет"));
    m_stateLine->setVisible(m_state.has_value());
    if (m_state) {
        m_stateLine->setText(QStringLiteral("Последняя синхронизация: ревизия %1").arg(m_state->revision));
    }
    m_upload->setEnabled(!m_busy);
    m_download->setEnabled(!m_busy && m_cloud.has_value());
    m_keyButton->setEnabled(!m_busy);
    m_progress->setVisible(m_busy);
}

QCoro::Task<std::optional<bool>> openCloudSyncDialog(QWidget* context, CloudSyncWork& work,
                                                     ApiDocumentationProject project) {
    ModalOptions options;
    options.name = QStringLiteral("Синхронизация в облаке");
    // The card is built before the first wait, while the project lives in this frame (captures
    // that are not trivially copied do not survive the copy into a coroutine frame intact).
    const ApiDocumentationProject* shown = &project;
    co_return co_await showModal<bool>(
        context,
        [&work, shown](ModalController<bool> modal) {
            auto* dialog = new CloudSyncDialog(work, *shown, std::move(modal));
            dialog->refresh();
            return dialog;
        },
        std::move(options));
}

} // namespace velmora
