#include "components/sync/cloud_projects_dialog.h"

#include "components/sync/cloud_dialog_parts.h"
#include "components/sync/sync_key_setup.h"
#include "platform/async/async.h"
#include "platform/errors/user_text_error.h"
#include "services/sync/cloud_sync_work.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "utils/file_logger.h"
#include "widgets/app_button_style.h"
#include "widgets/app_confirm_dialog.h"
#include "widgets/app_label.h"
#include "widgets/app_loading_view.h"
#include "widgets/app_painted.h"
#include "widgets/app_progress_ring.h"
#include "widgets/toast_center.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr AppIcon kCloudOff{0xe2c1};

QWidget* centredColumn(std::initializer_list<QWidget*> parts) {
    auto* w = new QWidget;
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 16, 0, 12);
    layout->setSpacing(10);
    for (QWidget* part : parts) {
        // Texts take the whole width (and centre their lines); icons and buttons keep their size.
        if (qobject_cast<QLabel*>(part)) {
            layout->addWidget(part);
        } else {
            layout->addWidget(part, 0, Qt::AlignHCenter);
        }
    }
    return w;
}

AppLabel* centred(const QString& text, const QFont& font, std::function<QColor()> color,
                  const QString& name) {
    AppLabel* label = wrappingLabel(text, font, std::move(color), name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

CloudProjectsDialog::CloudProjectsDialog(CloudSyncWork& work, ModalController<bool> modal, QWidget* parent)
    : AppDialog({.title = QStringLiteral("Проекты в облаке"),
                 .body = new QWidget,
                 .icon = AppIcons::cloud,
                 .maxWidth = kMaxWidth,
                 .closeAction = [modal] { modal.dismiss(); }},
                parent),
      m_work(work), m_modal(std::move(modal)) {
    setObjectName(QStringLiteral("cloudProjectsDialog"));
    m_content = new QVBoxLayout(body());
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(kRowGap);
    render();
}

QString CloudProjectsDialog::rowDetails(const RemoteProjectSummary& item, bool local) {
    QStringList parts{QStringLiteral("ревизия %1").arg(item.ref.revision)};
    if (item.requestCount) {
        parts << QStringLiteral("запросов: %1").arg(*item.requestCount);
    }
    if (local) {
        parts << QStringLiteral("уже в приложении");
    }
    return parts.join(QStringLiteral(" · "));
}

void CloudProjectsDialog::showListing(Listing listing) {
    m_hasKey = listing.hasKey;
    m_error = std::move(listing.error);
    m_items = m_error ? QList<RemoteProjectSummary>{} : std::move(listing.items);
    m_local = std::move(listing.localIds);
    m_loading = false;
    render();
}

void CloudProjectsDialog::setDownloading(const QString& projectId, bool downloading) {
    if (downloading) {
        m_downloading.insert(projectId);
    } else {
        m_downloading.remove(projectId);
    }
    render();
}

void CloudProjectsDialog::load() {
    async::detach(runLoad(this));
}

void CloudProjectsDialog::setUpKey() {
    async::detach(runKeySetup(this));
}

void CloudProjectsDialog::downloadProject(const QString& projectId) {
    for (const RemoteProjectSummary& item : m_items) {
        if (item.ref.projectId == projectId && !m_downloading.contains(projectId)) {
            async::detach(runDownload(this, item));
            return;
        }
    }
}

QWidget* CloudProjectsDialog::makeRow(const RemoteProjectSummary& item) {
    const bool local = m_local.contains(item.ref.projectId);
    auto* row = new AppTintPanel(&AppThemeContext::appPanelAlt, &AppThemeContext::appBorder, 12);
    row->setObjectName(QStringLiteral("cloudRow"));
    const QString title =
        item.name.value_or(item.manifestMissing ? QStringLiteral("Данные проекта не найдены")
                                                : QStringLiteral("Зашифрован другим ключом"));
    const QString details = rowDetails(item, local);
    row->setAccessibleName(title);
    row->setAccessibleDescription(details);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(12);
    if (item.name) {
        layout->addWidget(new IconView(AppIcons::folder, 22, &AppThemeContext::appAccent, row));
    } else {
        const AppIcon icon = item.manifestMissing ? kCloudOff : AppIcons::lock;
        layout->addWidget(new IconView(icon, 22, &AppThemeContext::appTextMuted, row));
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* name = new AppLabel(title, AppFonts::label(), &AppThemeContext::appTextPrimary, row);
    name->setObjectName(QStringLiteral("cloudRowName"));
    texts->addWidget(name);
    auto* meta = new AppLabel(details, AppFonts::code(12), &AppThemeContext::appTextMuted, row);
    meta->setObjectName(QStringLiteral("cloudRowDetails"));
    texts->addWidget(meta);
    layout->addLayout(texts, 1);
    if (m_downloading.contains(item.ref.projectId)) {
        auto* ring = new AppProgressRing(row, 18);
        ring->setColor(AppThemeContext::appAccent());
        ring->setAccessibleName(QStringLiteral("Загрузка"));
        layout->addWidget(ring);
    } else {
        const QString verb = local ? QStringLiteral("Обновить") : QStringLiteral("Скачать");
        QPushButton* button = AppButtonStyle::make(verb, AppButtonStyle::Kind::secondary, row);
        button->setObjectName(QStringLiteral("cloudRowDownload"));
        const AppIcon icon = local ? AppIcons::sync : AppIcons::download;
        const auto paintIcon = [button, icon] {
            button->setIcon(icon.icon(18, AppThemeContext::appAccent()));
        };
        paintIcon();
        AppThemeContext::onThemeChanged(button, paintIcon);
        // Every row has one: the name says which project.
        button->setAccessibleName(verb + QStringLiteral(": ") + title);
        button->setAccessibleDescription(title);
        const QString id = item.ref.projectId;
        connect(button, &QPushButton::clicked, this, [this, id] { downloadProject(id); });
        layout->addWidget(button);
    }
    return row;
}

void CloudProjectsDialog::render() {
    // The focused control is about to go; the dialog keeps the focus meanwhile.
    if (QWidget* focused = focusWidget(); focused && body()->isAncestorOf(focused)) {
        setFocus();
    }
    while (QLayoutItem* item = m_content->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Gone from the view at once; deleted once the click that led here has returned.
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    if (m_loading) {
        auto* loading = new AppLoadingView(28);
        loading->setPadding(QMargins(0, 16, 0, 12));
        m_content->addWidget(loading);
    } else if (!m_hasKey) {
        m_content->addWidget(wrappingLabel(
            QStringLiteral("Чтобы увидеть проекты в облаке, нужен ключ синхронизации "
                           "— тот же, что на первом устройстве."),
            AppFonts::body(), &AppThemeContext::appTextSecondary, QStringLiteral("cloudNoKeyText")));
        QPushButton* setUp =
            AppButtonStyle::make(QStringLiteral("Настроить ключ"), AppButtonStyle::Kind::primary);
        setUp->setObjectName(QStringLiteral("cloudSetUpKey"));
        connect(setUp, &QPushButton::clicked, this, &CloudProjectsDialog::setUpKey);
        m_content->addSpacing(4);
        m_content->addWidget(setUp);
    } else if (m_error) {
        QPushButton* retry =
            AppButtonStyle::make(QStringLiteral("Повторить"), AppButtonStyle::Kind::secondary);
        retry->setObjectName(QStringLiteral("cloudRetry"));
        connect(retry, &QPushButton::clicked, this, &CloudProjectsDialog::load);
        m_content->addWidget(
            centredColumn({new IconView(kCloudOff, 40, &AppThemeContext::appDanger),
                           centred(*m_error, AppFonts::body(), &AppThemeContext::appTextPrimary,
                                   QStringLiteral("cloudError")),
                           retry}));
    } else if (m_items.isEmpty()) {
        m_content->addWidget(centredColumn(
            {new IconView(AppIcons::cloud, 40, &AppThemeContext::appTextMuted),
             centred(QStringLiteral("В облаке пока нет проектов"), AppFonts::label(),
                     &AppThemeContext::appTextPrimary, QStringLiteral("cloudEmptyTitle")),
             centred(QStringLiteral("Выгрузите проект из конструктора — он появится здесь."),
                     AppFonts::body(), &AppThemeContext::appTextMuted, QStringLiteral("cloudEmptyText"))}));
    } else {
        for (const RemoteProjectSummary& item : m_items) {
            m_content->addWidget(makeRow(item));
        }
    }
}

QCoro::Task<> CloudProjectsDialog::runLoad(Self self) {
    self->m_loading = true;
    self->m_error.reset();
    self->render();
    CloudSyncWork& work = self->m_work;
    const bool keyStored = co_await work.sync().hasKey();
    if (!isOpen(self)) {
        co_return;
    }
    if (!keyStored) {
        self->showListing(Listing());
        co_return;
    }
    Listing listing;
    listing.hasKey = true;
    try {
        listing.items = co_await work.sync().listRemoteProjects();
    } catch (...) {
        listing.error =
            userTextLogged(work.logger(), QStringLiteral("Не удалось получить список проектов в облаке"),
                           std::current_exception());
    }
    listing.localIds = co_await work.localProjectIds();
    if (isOpen(self)) {
        self->showListing(std::move(listing));
    }
}

QCoro::Task<> CloudProjectsDialog::runDownload(Self self, RemoteProjectSummary item) {
    const QString id = item.ref.projectId;
    if (self->m_local.contains(id)) {
        const bool confirmed = co_await showConfirmDialog(
            self, QStringLiteral("Заменить локальный проект?"),
            QStringLiteral("Проект «") + item.name.value_or(id) +
                QStringLiteral("» уже есть в приложении. Локальная версия будет заменена облачной."),
            QStringLiteral("Заменить"));
        if (!isOpen(self) || !confirmed) {
            co_return;
        }
    }
    self->setDownloading(id, true);
    CloudSyncWork& work = self->m_work;
    std::optional<ApiDocumentationProject> project;
    std::exception_ptr failure;
    try {
        project = co_await work.download(id, DownloadPlacement::upsert);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isOpen(self)) {
        co_return;
    }
    if (project) {
        ToastWidget::show(
            self, QStringLiteral("Проект «") + project->name() + QStringLiteral("» загружен из облака"),
            ToastType::success);
        self->m_modal.complete(true);
        co_return;
    }
    ToastWidget::show(
        self, userTextLogged(work.logger(), QStringLiteral("Не удалось скачать проект из облака"), failure),
        ToastType::error);
    self->setDownloading(id, false);
}

QCoro::Task<> CloudProjectsDialog::runKeySetup(Self self) {
    const std::optional<QString> key =
        co_await ensureSyncKey(self, self->m_work.sync(), self->m_work.logger());
    if (key && isOpen(self)) {
        co_await runLoad(self);
    }
}

QCoro::Task<std::optional<bool>> openCloudProjectsDialog(QWidget* context, CloudSyncWork& work) {
    ModalOptions options;
    options.name = QStringLiteral("Проекты в облаке");
    co_return co_await showModal<bool>(
        context,
        [&work](ModalController<bool> modal) {
            auto* dialog = new CloudProjectsDialog(work, std::move(modal));
            dialog->load();
            return dialog;
        },
        std::move(options));
}

} // namespace velmora
