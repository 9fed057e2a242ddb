/*
 * Shows the cloud project list as a view that is rebuilt from its controller. Opening the dialog
 * starts a load; each change the controller signals leads to render(), which empties the content
 * column and fills it again for the current state. Buttons start controller coroutines and do not
 * wait for them, and their effect comes back through the same signal. In the other direction, the
 * controller asks its questions and shows its notices through the callbacks from prompts().
 */
#include "components/sync/cloud_projects_dialog.h"

#include "components/sync/cloud_dialog_parts.h"
#include "components/sync/sync_key_setup.h"
#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_button_style.h"
#include "widgets/app_confirm_dialog.h"
#include "widgets/app_label.h"
#include "widgets/app_loading_view.h"
#include "widgets/app_painted.h"
#include "widgets/app_progress_ring.h"
#include "widgets/toast_center.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr AppIcon kCloudOff{0xe2c1};

// Stacks the parts from top to bottom in the order given; the layout makes them children of the
// returned widget, which then owns them.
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

// The alignment applies to the lines within the label, so it works together with centredColumn
// giving labels the full width.
AppLabel* centred(const QString& text, const QFont& font, std::function<QColor()> color,
                  const QString& name) {
    AppLabel* label = wrappingLabel(text, font, std::move(color), name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The question before a local project is replaced, over the dialog; its inputs by value, as the
// controller may go while it is open.
QCoro::Task<bool> askReplace(QPointer<QWidget> self, QString name) {
    co_return co_await showConfirmDialog(
        self, QStringLiteral("Заменить локальный проект?"),
        QStringLiteral("Проект «") + name +
            QStringLiteral("» уже есть в приложении. Локальная версия будет заменена облачной."),
        QStringLiteral("Заменить"));
}

} // namespace

// Carries the body and its layout through the constructors: AppDialog needs the body before any
// member of this class exists, while m_content needs the layout inside it.
struct CloudProjectsDialog::Parts {
    QWidget* body;
    QVBoxLayout* content;
};

// The body is one column that render() fills for the state.
CloudProjectsDialog::Parts CloudProjectsDialog::makeParts() {
    Parts parts{};
    parts.body = new QWidget;
    parts.content = new QVBoxLayout(parts.body);
    parts.content->setContentsMargins(0, 0, 0, 0);
    parts.content->setSpacing(kRowGap);
    return parts;
}

// Calls makeParts() as an argument, so that the base class and m_content receive pieces of the
// same widget tree.
CloudProjectsDialog::CloudProjectsDialog(CloudSyncWork& work, ModalController<bool> modal, QWidget* parent)
    : CloudProjectsDialog(work, modal, parent, makeParts()) {}

CloudProjectsDialog::CloudProjectsDialog(CloudSyncWork& work, ModalController<bool> modal, QWidget* parent,
                                         Parts parts)
    : AppDialog({.title = QStringLiteral("Проекты в облаке"),
                 .body = parts.body,
                 .icon = AppIcons::cloud,
                 .maxWidth = kMaxWidth,
                 .closeAction = [modal] { modal.dismiss(); }},
                parent),
      m_modal(std::move(modal)), m_content(parts.content) {
    setObjectName(QStringLiteral("cloudProjectsDialog"));
    // prompts() runs before m_controller is assigned. Its callbacks therefore reach the controller
    // through this when they are called, and must not be called while the controller is being
    // constructed.
    m_controller = new CloudProjectsController({&work}, prompts(), this);
    connect(m_controller, &CloudProjectsController::changed, this, &CloudProjectsDialog::render);
    // Draws the initial state, since no change has been signalled yet.
    render();
}

// The two callbacks that open another dialog hand over a QPointer, which becomes null if this
// dialog is destroyed while the user is still answering.
CloudProjectsController::Prompts CloudProjectsDialog::prompts() {
    const QPointer<QWidget> self(this);
    CloudProjectsController::Prompts p;
    // The lambda is not a coroutine itself. It calls one that takes its parameters by value, so
    // the name is copied into the coroutine's frame and does not depend on the caller's reference.
    p.confirmReplace = [self](const QString& name) { return askReplace(self, name); };
    p.setUpKey = [this, self] { return ensureSyncKey(self, m_controller->sync(), m_controller->logger()); };
    p.notify = [this](const QString& text, CloudProjectsController::NoticeKind kind) {
        ToastWidget::show(this, text, toastTypeOf(kind));
    };
    // Closes the dialog with the result true, which openCloudProjectsDialog passes on to its
    // caller.
    p.downloaded = [this] { m_modal.complete(true); };
    p.isShown = [this] { return m_modal.isOpen(); };
    return p;
}

// Joins only the parts that apply. Revision 7 with 12 requests of a project that is also local
// gives "ревизия 7 · запросов: 12 · уже в приложении"; without a request count the middle part is
// left out, while a count of 0 is still shown.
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

QWidget* CloudProjectsDialog::makeRow(const RemoteProjectSummary& item) {
    const bool local = m_controller->isLocal(item.ref.projectId);
    auto* row = new AppTintPanel(&AppThemeContext::appPanelAlt, &AppThemeContext::appBorder, 12);
    row->setObjectName(QStringLiteral("cloudRow"));
    // A project without a name falls into one of two cases: its manifest is missing, or it is
    // there but was encrypted with another key. The icon below is chosen by the same test, and the
    // two have to stay in step.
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
    // The ring takes the button's place, so a project that is already downloading cannot be
    // started again from its row.
    if (m_controller->isDownloading(item.ref.projectId)) {
        auto* ring = new AppProgressRing(row, 18);
        ring->setColor(AppThemeContext::appAccent());
        ring->setAccessibleName(QStringLiteral("Загрузка"));
        layout->addWidget(ring);
    } else {
        const QString verb = local ? QStringLiteral("Обновить") : QStringLiteral("Скачать");
        QPushButton* button = AppButtonStyle::make(verb, AppButtonStyle::Kind::secondary, row);
        button->setObjectName(QStringLiteral("cloudRowDownload"));
        const AppIcon icon = local ? AppIcons::sync : AppIcons::download;
        // Holds the button and the icon by value, as it is called again after this method has
        // returned. The picture is made in a fixed colour and has to be made anew for each theme.
        const auto paintIcon = [button, icon] {
            button->setIcon(icon.icon(18, AppThemeContext::appAccent()));
        };
        paintIcon();
        AppThemeContext::onThemeChanged(button, paintIcon);
        // Every row has one: the name says which project.
        button->setAccessibleName(verb + QStringLiteral(": ") + title);
        button->setAccessibleDescription(title);
        // Copied because the click comes later, when the item this row was built from may have
        // been replaced by a new load.
        const QString id = item.ref.projectId;
        connect(button, &QPushButton::clicked, this,
                [this, id] { async::detach(m_controller->download(id)); });
        layout->addWidget(button);
    }
    return row;
}

// Rebuilds everything on each call and keeps nothing from the previous state. New widgets are made
// without a parent and become children of the body when the layout takes them.
void CloudProjectsDialog::render() {
    const CloudProjectsController& c = *m_controller;
    // The focused control is about to go; the dialog keeps the focus meanwhile.
    if (QWidget* focused = focusWidget(); focused && body()->isAncestorOf(focused)) {
        setFocus();
    }
    // takeAt(0) shifts the remaining items down and returns null once the column is empty. It
    // hands over the layout item but not the widget, so each needs its own deletion; the spacing
    // added in the state without a key has no widget.
    while (QLayoutItem* item = m_content->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Gone from the view at once; deleted once the click that led here has returned.
            w->hide();
            // Until the deferred deletion the old widget is still a child of the body. Without its
            // name, a lookup by object name finds the new widget and not this one.
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    // The order of the tests decides what is shown when several apply: loading hides an earlier
    // error, a missing key comes before an error, and the empty message appears only without an
    // error, so a failed load is not taken for an empty cloud.
    if (c.isLoading()) {
        auto* loading = new AppLoadingView(28);
        loading->setPadding(QMargins(0, 16, 0, 12));
        m_content->addWidget(loading);
    } else if (!c.hasKey()) {
        m_content->addWidget(wrappingLabel(
            QStringLiteral("Чтобы увидеть проекты в облаке, нужен ключ синхронизации "
                           "— тот же, что на первом устройстве."),
            AppFonts::body(), &AppThemeContext::appTextSecondary, QStringLiteral("cloudNoKeyText")));
        QPushButton* setUp =
            AppButtonStyle::make(QStringLiteral("Настроить ключ"), AppButtonStyle::Kind::primary);
        setUp->setObjectName(QStringLiteral("cloudSetUpKey"));
        connect(setUp, &QPushButton::clicked, this, [this] { async::detach(m_controller->setUpKey()); });
        m_content->addSpacing(4);
        m_content->addWidget(setUp);
    } else if (c.error()) {
        QPushButton* retry =
            AppButtonStyle::make(QStringLiteral("Повторить"), AppButtonStyle::Kind::secondary);
        retry->setObjectName(QStringLiteral("cloudRetry"));
        connect(retry, &QPushButton::clicked, this, [this] { async::detach(m_controller->load()); });
        m_content->addWidget(
            centredColumn({new IconView(kCloudOff, 40, &AppThemeContext::appDanger),
                           centred(*c.error(), AppFonts::body(), &AppThemeContext::appTextPrimary,
                                   QStringLiteral("cloudError")),
                           retry}));
    } else if (c.items().isEmpty()) {
        m_content->addWidget(centredColumn(
            {new IconView(AppIcons::cloud, 40, &AppThemeContext::appTextMuted),
             centred(QStringLiteral("В облаке пока нет проектов"), AppFonts::label(),
                     &AppThemeContext::appTextPrimary, QStringLiteral("cloudEmptyTitle")),
             centred(QStringLiteral("Выгрузите проект из конструктора — он появится здесь."),
                     AppFonts::body(), &AppThemeContext::appTextMuted, QStringLiteral("cloudEmptyText"))}));
    } else {
        for (const RemoteProjectSummary& item : c.items()) {
            m_content->addWidget(makeRow(item));
        }
    }
}

// The controller is given a pointer to work, so work has to outlive the dialog and whatever the
// controller still runs.
QCoro::Task<std::optional<bool>> openCloudProjectsDialog(QWidget* context, CloudSyncWork& work) {
    ModalOptions options;
    options.name = QStringLiteral("Проекты в облаке");
    co_return co_await showModal<bool>(
        context,
        [&work](ModalController<bool> modal) {
            auto* dialog = new CloudProjectsDialog(work, std::move(modal));
            // Started after the constructor has connected render(), so the changes the load
            // signals are drawn. It is not awaited, which lets the dialog be returned and shown
            // while the list is still loading.
            async::detach(dialog->controller()->load());
            return dialog;
        },
        std::move(options));
}

} // namespace velmora
