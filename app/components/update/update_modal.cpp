/*
 * Builds the update dialog, keeps it in step with its controller and, after an installation, ends
 * the program. makeParts creates the widgets before the dialog object exists, and the constructor
 * passes them to AppDialog and keeps pointers to those that change. Buttons and switch start
 * controller coroutines without waiting for them; the controller's changed signal then leads to
 * render, which redraws from the controller's state. openUpdateDialog ties it together: it shows
 * the dialog under a guard key, calls start right after construction, awaits the outcome and on
 * success pauses and quits.
 */
#include "components/update/update_modal.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "widgets/app_button_style.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"
#include "widgets/app_painted.h"
#include "widgets/app_switch.h"
#include "widgets/button_progress.h"
#include "widgets/modal_guard_service.h"
#include "widgets/toast_center.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The failure red of the dialog, the same in both themes.
const QColor kErrorRed = QColor::fromRgba(0xFFB43E35);

constexpr auto kPlatform = "windows";

// Elision is turned off so that long texts such as release notes or errors are not cut.
AppLabel* wrapping(const QString& text, const QFont& font, AppLabel::ColorSource colour) {
    auto* label = new AppLabel(text, font, std::move(colour));
    label->setElided(false);
    return label;
}

// A muted label beside its value; the value reads as "name: value" to a screen reader.
QWidget* infoRow(const QString& name, AppLabel* value, const QString& objectName) {
    auto* row = new QWidget;
    row->setObjectName(objectName);
    // The bare name is stored on the row because setRow reads it back when it rebuilds the value's
    // accessible name.
    row->setAccessibleName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 5, 0, 5);
    layout->setSpacing(12);
    auto* label = new AppLabel(name, AppFonts::body(), &AppThemeContext::appTextMuted, row);
    label->setFixedWidth(140);
    layout->addWidget(label, 0, Qt::AlignTop);
    value->setParent(row);
    value->setObjectName(objectName + QStringLiteral("Value"));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Values that are filled later read as the name with nothing after the colon until setRow
    // runs.
    value->setAccessibleName(name + QStringLiteral(": ") + value->text());
    layout->addWidget(value, 1);
    return row;
}

} // namespace

// Carries the widgets from makeParts to the private constructor. The pointers own nothing: the
// widgets belong to the Qt parents they get through the layouts and the dialog.
struct UpdateModal::Parts {
    QWidget* body;
    QWidget* actions;
    QWidget* statusRow;
    AppLabel* status;
    QWidget* newVersionRow;
    AppLabel* newVersion;
    QWidget* fileRow;
    AppLabel* file;
    QWidget* publishedRow;
    AppLabel* published;
    QWidget* notesSection;
    AppLabel* notes;
    AppSwitch* autoCheck;
    AppLabel* switchSubtitle;
    QWidget* errorPanel;
    AppLabel* error;
    QPushButton* check;
    QPushButton* install;
};

// Static, since it runs before there is an UpdateModal to call it on. The texts that depend on a
// check are left empty here and are filled by render.
UpdateModal::Parts UpdateModal::makeParts(const QString& fullVersion) {
    Parts parts{};
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);
    parts.body = body;

    auto value = [](const QString& text = {}) {
        return wrapping(text, AppFonts::body(), &AppThemeContext::appTextPrimary);
    };
    column->addWidget(infoRow(QStringLiteral("Текущая версия"), value(fullVersion),
                              QStringLiteral("updateCurrentVersion")));
    // The platform and the running version cannot change while the dialog is open, so they are not
    // kept in Parts and render leaves them alone.
    auto* platform = value(QString::fromLatin1(kPlatform));
    column->addWidget(infoRow(QStringLiteral("Платформа"), platform, QStringLiteral("updatePlatform")));
    parts.status = value();
    parts.statusRow = infoRow(QStringLiteral("Статус"), parts.status, QStringLiteral("updateStatus"));
    column->addWidget(parts.statusRow);
    parts.newVersion = value();
    parts.newVersionRow =
        infoRow(QStringLiteral("Новая версия"), parts.newVersion, QStringLiteral("updateNewVersion"));
    column->addWidget(parts.newVersionRow);
    parts.file = value();
    parts.fileRow = infoRow(QStringLiteral("Файл"), parts.file, QStringLiteral("updateFile"));
    column->addWidget(parts.fileRow);
    parts.published = value();
    parts.publishedRow =
        infoRow(QStringLiteral("Дата публикации"), parts.published, QStringLiteral("updatePublished"));
    column->addWidget(parts.publishedRow);

    // What is new, in a panel under its heading.
    parts.notesSection = new QWidget;
    parts.notesSection->setObjectName(QStringLiteral("updateNotesSection"));
    auto* notesColumn = new QVBoxLayout(parts.notesSection);
    notesColumn->setContentsMargins(0, 12, 0, 0);
    notesColumn->setSpacing(8);
    notesColumn->addWidget(
        new AppLabel(QStringLiteral("Что нового"), AppFonts::label(), &AppThemeContext::appTextPrimary));
    auto* notesPanel = new AppTintPanel(&AppThemeContext::appPanelAlt, &AppThemeContext::appBorder);
    auto* notesBox = new QVBoxLayout(notesPanel);
    notesBox->setContentsMargins(14, 12, 14, 12);
    parts.notes = wrapping(QString(), AppFonts::body(), &AppThemeContext::appTextSecondary);
    parts.notes->setObjectName(QStringLiteral("updateNotes"));
    parts.notes->setAccessibleName(QStringLiteral("Что нового"));
    parts.notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notesBox->addWidget(parts.notes);
    notesColumn->addWidget(notesPanel);
    // The heading and the panel sit in one section widget, so render can hide both with a single
    // call when there are no notes.
    column->addWidget(parts.notesSection);

    // The automatic-check switch.
    auto* switchRow = new QWidget;
    auto* switchLayout = new QHBoxLayout(switchRow);
    switchLayout->setContentsMargins(0, 16, 0, 4);
    switchLayout->setSpacing(12);
    auto* switchTexts = new QVBoxLayout;
    switchTexts->setSpacing(2);
    const QString switchTitle = QStringLiteral("Проверять обновления автоматически");
    switchTexts->addWidget(wrapping(switchTitle, AppFonts::label(), &AppThemeContext::appTextPrimary));
    parts.switchSubtitle = wrapping(QString(), AppFonts::smallBody(), &AppThemeContext::appTextMuted);
    parts.switchSubtitle->setObjectName(QStringLiteral("updateAutoCheckSubtitle"));
    switchTexts->addWidget(parts.switchSubtitle);
    switchLayout->addLayout(switchTexts, 1);
    parts.autoCheck = new AppSwitch;
    parts.autoCheck->setObjectName(QStringLiteral("updateAutoCheck"));
    parts.autoCheck->setAccessibleName(switchTitle);
    switchLayout->addWidget(parts.autoCheck, 0, Qt::AlignVCenter);
    column->addWidget(switchRow);

    // The last failure, in red on a red tint.
    parts.errorPanel = new AppTintPanel([] { return withAlpha(kErrorRed, 0.08); },
                                        [] { return withAlpha(kErrorRed, 0.35); });
    // The object name stays on the tinted panel, although parts.errorPanel is pointed at its
    // wrapper further down.
    parts.errorPanel->setObjectName(QStringLiteral("updateErrorPanel"));
    auto* errorBox = new QVBoxLayout(parts.errorPanel);
    errorBox->setContentsMargins(14, 10, 14, 10);
    parts.error = wrapping(QString(), AppFonts::body(), [] { return kErrorRed; });
    parts.error->setObjectName(QStringLiteral("updateError"));
    parts.error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorBox->addWidget(parts.error);
    // The wrapper adds 12 pixels above the tinted panel, a gap that the panel's own margins could
    // not make, as those lie inside its border.
    auto* errorSpace = new QWidget;
    auto* errorOuter = new QVBoxLayout(errorSpace);
    errorOuter->setContentsMargins(0, 12, 0, 0);
    errorOuter->addWidget(parts.errorPanel);
    column->addWidget(errorSpace);
    // The panel's margin goes with it.
    parts.errorPanel = errorSpace;

    parts.check =
        AppButtonStyle::make(QStringLiteral("Проверить обновления"), AppButtonStyle::Kind::secondary);
    parts.check->setObjectName(QStringLiteral("updateCheck"));
    parts.install =
        AppButtonStyle::make(QStringLiteral("Установить обновление"), AppButtonStyle::Kind::primary);
    parts.install->setObjectName(QStringLiteral("updateInstall"));
    parts.actions = AppDialog::buttonRow({parts.check, parts.install});
    return parts;
}

// Delegates so that makeParts runs once and its result is there before the base class is
// initialised, which already needs the body and the action row.
UpdateModal::UpdateModal(UpdateModalController::Dependencies deps, const QString& fullVersion,
                         ModalController<bool> modal, QWidget* parent)
    : UpdateModal(deps, fullVersion, std::move(modal), parent, makeParts(fullVersion)) {}

// The base class is initialised before the members, so closeAction copies modal before m_modal
// moves from it. The controller gets the dialog as its parent and is destroyed with it.
UpdateModal::UpdateModal(UpdateModalController::Dependencies deps, const QString& fullVersion,
                         ModalController<bool> modal, QWidget* parent, Parts parts)
    : AppDialog({.title = QStringLiteral("Обновления приложения"),
                 .body = parts.body,
                 .icon = AppIcons::infoOutline,
                 .subtitle = QString::fromLatin1(kPlatform) + QStringLiteral(" • версия ") + fullVersion,
                 .actions = parts.actions,
                 .maxWidth = 620,
                 .closeAction = [modal] { modal.dismiss(); }},
                parent),
      m_controller(new UpdateModalController(deps, this)), m_modal(std::move(modal)),
      m_statusRow(parts.statusRow), m_status(parts.status), m_newVersionRow(parts.newVersionRow),
      m_newVersion(parts.newVersion), m_fileRow(parts.fileRow), m_file(parts.file),
      m_publishedRow(parts.publishedRow), m_published(parts.published), m_notesSection(parts.notesSection),
      m_notes(parts.notes), m_switch(parts.autoCheck), m_switchSubtitle(parts.switchSubtitle),
      m_errorPanel(parts.errorPanel), m_error(parts.error), m_check(parts.check), m_install(parts.install),
      m_checkBusy(new ButtonProgress(parts.check)), m_installBusy(new ButtonProgress(parts.install)) {
    setObjectName(QStringLiteral("updateModal"));
    connect(m_controller, &UpdateModalController::changed, this, &UpdateModal::render);
    connect(m_check, &QPushButton::clicked, this, &UpdateModal::check);
    connect(m_install, &QPushButton::clicked, this, &UpdateModal::install);
    // The click hands the wanted state to the controller. The position that stays on screen comes
    // from the controller as well: render sets the switch to autoCheckEnabled, so a change it did
    // not take over is undone at the next redraw.
    connect(m_switch, &AppSwitch::clicked, this,
            [this](bool on) { async::detach(m_controller->toggleAutoCheck(on)); });
    // Hides the rows that have no value yet, before the dialog is first seen.
    render();
}

// A QCoro task runs up to its first real wait before the call returns, so render and the focus
// choice below already see whatever state initialize has set by then. Results that come later
// arrive through the changed signal.
void UpdateModal::start(bool checkOnOpen, std::optional<UpdateCheckResult> initialResult) {
    async::detach(m_controller->initialize(checkOnOpen, std::move(initialResult)));
    render();
    // It opens on its main action, or on the close button while there is nothing to install:
    // the first control in the tab order is the automatic-check switch, which Space would flip.
    setFocusProxy(m_install->isHidden() ? static_cast<QWidget*>(closeButton()) : m_install);
}

void UpdateModal::check() {
    async::detach(m_controller->checkForUpdates());
}

// It can be called without the button, so it makes its own check: without a result there is
// nothing to install, and a second call during an installation does nothing.
void UpdateModal::install() {
    if (!m_controller->result() || m_controller->isInstalling()) {
        return;
    }
    async::detach(runInstall(this));
}

// Static and given a QPointer, because the dialog can be destroyed while the installation is
// awaited, and a member coroutine would then resume on a dead this.
QCoro::Task<> UpdateModal::runInstall(QPointer<UpdateModal> self) {
    std::optional<UpdateInstallResult> result;
    // The task is detached, so no caller would handle the exception. After a throw result stays
    // empty, and that is how the code below recognises a failure.
    try {
        result = co_await self->m_controller->installUpdate();
    } catch (...) {
        // The controller keeps the failure's text for the error panel.
    }
    // Both tests are needed: the widget may be deleted, or it may still exist although its modal
    // has already been closed.
    if (!self || !self->m_modal.isOpen()) {
        co_return; // closed meanwhile: no toast, no quit
    }
    if (!result) {
        self->render();
        co_return;
    }
    // The toast comes before complete(true), while the dialog is still open to serve as its
    // context. An installation that returns without success gives a warning and leaves the dialog
    // open for another try.
    ToastWidget::show(self, result->message, result->success ? ToastType::success : ToastType::warning);
    if (result->success) {
        // Completing with true is what lets openUpdateDialog go on to the pause and the quit.
        self->m_modal.complete(true);
    }
}

// No text hides the row and clears the value, while an empty text that is present keeps the row
// visible. The accessible name is rebuilt with the text, for example "Статус: Установлена
// актуальная версия", so a screen reader does not get the old value.
void UpdateModal::setRow(QWidget* row, AppLabel* value, const std::optional<QString>& text) {
    row->setVisible(text.has_value());
    value->setText(text.value_or(QString()));
    value->setAccessibleName(row->accessibleName() + QStringLiteral(": ") + value->text());
}

// Sets the whole dialog from the controller without comparing to what was shown before, so it can
// be called at any time and repeatedly. It has to reset what no longer applies too, which is why
// absent values are written as empty texts.
void UpdateModal::render() {
    const UpdateModalController& c = *m_controller;
    const bool offered = c.isUpdateOffered();
    setTitle(offered ? QStringLiteral("Доступно обновление") : QStringLiteral("Обновления приложения"));
    setIcon(offered ? AppIcons::systemUpdate : AppIcons::infoOutline);

    const std::optional<UpdateCheckResult>& result = c.result();
    // Stays empty until a check has given a result, which hides the status row.
    std::optional<QString> status;
    if (result) {
        status = offered ? QStringLiteral("Доступна версия ") + result->info.fullVersion()
                         : QStringLiteral("Установлена актуальная версия");
    }
    setRow(m_statusRow, m_status, status);
    // Points into the controller's result and is not kept beyond this call. The rows below follow
    // the result and not the offer, so they are filled also when the installed version is current.
    const AppUpdateInfo* release = result ? &result->info : nullptr;
    setRow(m_newVersionRow, m_newVersion, release ? std::optional(release->fullVersion()) : std::nullopt);
    setRow(m_fileRow, m_file, release ? std::optional(release->fileName) : std::nullopt);
    std::optional<QString> published;
    // An empty date counts as none; passed on as it is, it would leave a row with a name and no
    // value.
    if (release && release->publishedAt && !release->publishedAt->isEmpty()) {
        published = *release->publishedAt;
    }
    setRow(m_publishedRow, m_published, published);
    // Trimming serves the test alone, so notes of nothing but blanks hide the section, while real
    // notes keep their own spacing.
    const bool hasNotes = release && release->notes && !release->notes->trimmed().isEmpty();
    m_notesSection->setVisible(hasNotes);
    m_notes->setText(hasNotes ? *release->notes : QString());

    m_switch->setChecked(c.autoCheckEnabled());
    m_switchSubtitle->setText(
        c.autoCheckEnabled() ? QStringLiteral("При запуске приложение будет проверять наличие новых версий")
                             : QStringLiteral("Проверка будет выполняться только по кнопке"));

    m_errorPanel->setVisible(c.errorMessage().has_value());
    m_error->setText(c.errorMessage().value_or(QString()));

    m_checkBusy->setLabel(offered ? QStringLiteral("Проверить снова")
                                  : QStringLiteral("Проверить обновления"));
    m_checkBusy->setBusy(c.isLoading());
    // The busy state disables; a check also waits for a running installation.
    m_check->setEnabled(!c.isLoading() && !c.isInstalling());
    m_install->setVisible(offered);
    // A percentage is passed on just for the download stage. In the other stages it stays empty,
    // and the button is busy without a number.
    std::optional<int> percent;
    if (const auto& progress = c.installProgress();
        progress && progress->stage == UpdateInstallProgress::Stage::downloading) {
        percent = progress->percent();
    }
    m_installBusy->setBusy(c.isInstalling(), percent);
}

// deps is taken by value and lives in the coroutine's frame, as its timers and quitProgram are
// used after the dialog has closed. The context is not touched after that wait, so it may
// disappear during the pause. The timers are held by pointer and must last until the pause is
// over.
QCoro::Task<std::optional<bool>> openUpdateDialog(QWidget* context, UpdateDialogDependencies deps,
                                                  std::optional<UpdateCheckResult> initialResult) {
    ModalOptions options;
    options.name = QStringLiteral("Обновления приложения");
    options.barrierDismissible = false;
    // Escape does what the close button does.
    options.escapeDismisses = true;
    options.blurBackdrop = true;
    // Init-captures copy the coroutine's parameters: GCC 12 captures a parameter itself by
    // reference to the caller's object otherwise.
    auto build =
        [controllerDeps = UpdateModalController::Dependencies{deps.updates, deps.storage, deps.logger},
         version = deps.fullVersion, initial = initialResult](ModalController<bool> modal) -> QWidget* {
        // Made without a parent here and returned to the modal code that asked for it. The
        // controller gets three of the dependencies; the timers and the quit function stay with
        // this coroutine.
        auto* dialog = new UpdateModal(controllerDeps, version, std::move(modal));
        // From the automatic check's result nothing is checked again; without one, at once.
        dialog->start(!initial.has_value(), initial);
        return dialog;
    };
    const std::optional<bool> installed = co_await ModalGuardService::showGuarded<bool>(
        context, QString::fromLatin1(UpdateModal::kGuardKey), std::move(build), std::move(options));
    // A closed dialog and one refused by the guard both give no value, and neither may quit the
    // program.
    if (installed.value_or(false)) {
        // The installer is handed off and waits for this process to end.
        co_await deps.timers->sleep(UpdateModal::kQuitDelay);
        // Calling an empty std::function throws, so a caller that leaves quitProgram unset gets
        // the result after the pause and the program runs on.
        if (deps.quitProgram) {
            co_await deps.quitProgram();
        }
    }
    co_return installed;
}

} // namespace velmora
