#include "components/sync/cloud_sync_dialog.h"

#include "components/sync/cloud_dialog_parts.h"
#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_button_style.h"
#include "widgets/app_label.h"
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

CloudSyncDialog::CloudSyncDialog(CloudSyncWork& work, ApiDocumentationProject project,
                                 ModalController<bool> modal, QWidget* parent)
    : AppDialog({.title = QStringLiteral("Синхронизация в облаке"),
                 .body = new QWidget,
                 .icon = AppIcons::cloud,
                 .maxWidth = kMaxWidth,
                 .closeAction = [modal] { modal.dismiss(); }},
                parent),
      m_work(work), m_project(std::move(project)), m_modal(std::move(modal)) {
    setObjectName(QStringLiteral("cloudSyncDialog"));
    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_loadingView = new QWidget(body());
    auto* loadingRow = new QHBoxLayout(m_loadingView);
    loadingRow->setContentsMargins(0, 24, 0, 24);
    auto* ring = new AppProgressRing(m_loadingView, 28);
    ring->setColor(AppThemeContext::appAccent());
    ring->setAccessibleName(QStringLiteral("Загрузка"));
    loadingRow->addWidget(ring, 0, Qt::AlignCenter);
    layout->addWidget(m_loadingView);

    // Without a key.
    m_noKeyView = column(body(), 10);
    auto* noKey = static_cast<QVBoxLayout*>(m_noKeyView->layout());
    noKey->addWidget(
        wrappingLabel(QStringLiteral("Проекты шифруются на этом устройстве. Сервер хранит только "
                                     "зашифрованные данные и не знает ни содержимого, ни названий."),
                      AppFonts::body(), &AppThemeContext::appTextSecondary));
    noKey->addSpacing(4);
    m_createKey = button(QStringLiteral("Создать ключ"), AppButtonStyle::Kind::primary,
                         QStringLiteral("syncCreateKey"), m_noKeyView);
    m_pasteKey = button(QStringLiteral("Вставить существующий ключ"), AppButtonStyle::Kind::secondary,
                        QStringLiteral("syncPasteKey"), m_noKeyView);
    noKey->addWidget(m_createKey);
    noKey->addWidget(m_pasteKey);
    noKey->addWidget(wrappingLabel(QStringLiteral("Ключ можно перенести на другое устройство вручную."),
                                   AppFonts::smallBody(), &AppThemeContext::appTextMuted));
    layout->addWidget(m_noKeyView);

    // With a key.
    m_keyView = column(body(), 12);
    auto* withKey = static_cast<QVBoxLayout*>(m_keyView->layout());
    auto* panel = new TintedPanel(m_keyView);
    panel->setObjectName(QStringLiteral("syncPanel"));
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(14, 12, 14, 12);
    panelColumn->setSpacing(4);
    auto* name = new AppLabel(m_project.name(), AppFonts::label(), &AppThemeContext::appTextPrimary, panel);
    name->setObjectName(QStringLiteral("syncProjectName"));
    panelColumn->addWidget(name);
    m_cloudLine = new AppLabel(QString(), AppFonts::body(), &AppThemeContext::appTextSecondary, panel);
    m_cloudLine->setObjectName(QStringLiteral("syncCloudLine"));
    panelColumn->addWidget(m_cloudLine);
    m_stateLine = new AppLabel(QString(), AppFonts::smallBody(), &AppThemeContext::appTextMuted, panel);
    m_stateLine->setObjectName(QStringLiteral("syncStateLine"));
    panelColumn->addWidget(m_stateLine);
    withKey->addWidget(panel);
    auto* pair = new QWidget(m_keyView);
    auto* pairRow = new QHBoxLayout(pair);
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->setSpacing(10);
    m_upload = button(QStringLiteral("Выгрузить"), AppButtonStyle::Kind::primary,
                      QStringLiteral("syncUpload"), pair);
    const auto paintUploadIcon = [this] {
        m_upload->setIcon(AppIcons::upload.icon(18, AppThemeContext::appOnAccent()));
    };
    paintUploadIcon();
    AppThemeContext::onThemeChanged(m_upload, paintUploadIcon);
    m_download = button(QStringLiteral("Скачать"), AppButtonStyle::Kind::secondary,
                        QStringLiteral("syncDownload"), pair);
    pairRow->addWidget(m_upload, 1);
    pairRow->addWidget(m_download, 1);
    withKey->addWidget(pair);
    m_keyButton = button(QStringLiteral("Ключ синхронизации"), AppButtonStyle::Kind::secondary,
                         QStringLiteral("syncKeyButton"), m_keyView);
    withKey->addWidget(m_keyButton);
    m_progress = new QProgressBar(m_keyView);
    m_progress->setObjectName(QStringLiteral("syncProgress"));
    m_progress->setAccessibleName(QStringLiteral("Синхронизация"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    withKey->addWidget(m_progress);
    layout->addWidget(m_keyView);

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
