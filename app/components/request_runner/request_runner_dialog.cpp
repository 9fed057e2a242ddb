/*
 * Builds the modal dialog around one request run and redraws it as the run moves on.
 * openRequestRunner makes the controller and the dialog, whose constructor wires the buttons and
 * starts the run. From then on the controller's changed signal drives render, which swaps the
 * content widget for the stage list, the error panel or the result, and then refreshes the footer.
 * Results are read back from the controller when needed, while the chosen tab is held here.
 * Copying and saving are coroutines that may outlast the dialog, so they take what they need
 * before suspending and check a QPointer before showing a toast.
 */
#include "components/request_runner/request_runner_dialog.h"

#include "components/request_runner/response_body_view.h"
#include "components/request_runner/runner_chips.h"
#include "components/request_runner/runner_parts.h"
#include "platform/async/async.h"
#include "platform/async/background.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_button_style.h"
#include "widgets/app_clipboard.h"
#include "widgets/app_dialog.h"
#include "widgets/app_file_dialogs.h"
#include "widgets/app_label.h"
#include "widgets/app_method_chip.h"
#include "widgets/app_modal.h"
#include "widgets/toast_center.h"

#include <QCoro/QCoroFuture>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QThreadPool>
#include <QVBoxLayout>

#include <stdexcept>

namespace velmora {

namespace {

// Makes the footer's summary of a finished run: status, time and size. Statuses from 200 to 399
// count as success, so 304 gets the success colour, while 404 gets the danger colour.
QWidget* resultChips(const RequestRunResult& result, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const bool ok = result.statusCode >= 200 && result.statusCode <= 399;
    auto* status = new InfoChip(
        QString::number(result.statusCode) + QLatin1Char(' ') + result.reasonPhrase, {},
        {ok ? std::function<QColor()>(&AppThemeContext::appSuccess) : &AppThemeContext::appDanger, true,
         false},
        row);
    status->setObjectName(QStringLiteral("statusChip"));
    // The cast truncates, so 1.9 ms is shown as 1.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(result.elapsed).count();
    auto* time = new InfoChip(QString::number(ms) + QStringLiteral(" мс"), AppIcons::schedule,
                              {&AppThemeContext::appTextMuted, false, true}, row);
    time->setObjectName(QStringLiteral("timeChip"));
    auto* size = new InfoChip(result.sizeLabel(), AppIcons::dataObject,
                              {&AppThemeContext::appTextMuted, false, true}, row);
    size->setObjectName(QStringLiteral("sizeChip"));
    layout->addWidget(status);
    layout->addWidget(time);
    layout->addWidget(size);
    layout->addStretch(1);
    return row;
}

} // namespace

// Carries the widgets from makeParts to the private constructor. AppDialog wants them as
// constructor arguments, before this class's members exist, yet the members must point at the same
// widgets afterwards.
struct RequestRunnerDialog::Parts {
    QWidget* method;
    QLabel* urlLabel;
    QWidget* body;
    QVBoxLayout* content;
    QWidget* footer;
    QWidget* footerLeft;
    QPushButton* copy;
    QPushButton* save;
    QPushButton* repeat;
};

RequestRunnerDialog::Parts RequestRunnerDialog::makeParts(const RequestRunnerController& controller) {
    Parts parts{};
    // The header: the method badge, then the name over the URL.
    parts.method = new AppMethodChip(controller.input().request.method(), false);
    auto* url = new QLabel(controller.url());
    url->setObjectName(QStringLiteral("runnerUrl"));
    url->setFont(AppFonts::code(12));
    url->setWordWrap(true);
    url->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    url->setAccessibleName(controller.url());
    // Room for four lines and two spare pixels: with a line spacing of 15 the limit is 62. A very
    // long URL therefore cannot push the body down without bound.
    url->setMaximumHeight(url->fontMetrics().lineSpacing() * 4 + 2);
    const auto recolor = [url] {
        url->setStyleSheet(QStringLiteral("color: %1;").arg(AppThemeContext::appTextMuted().name()));
    };
    // This call colours the label now; the registration below repeats it when the theme changes.
    recolor();
    AppThemeContext::onThemeChanged(url, recolor);
    parts.urlLabel = url;

    parts.body = new QWidget;
    // render keeps a single widget in this layout and replaces it on each change.
    parts.content = new QVBoxLayout(parts.body);
    parts.content->setContentsMargins(4, 8, 4, 4);

    parts.footer = new QWidget;
    auto* footer = new QHBoxLayout(parts.footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(8);
    // The left part has a layout of its own, so renderFooter can empty it without touching the
    // buttons. Its stretch of 1 takes the spare width and keeps the buttons at the right edge.
    parts.footerLeft = new QWidget(parts.footer);
    auto* left = new QHBoxLayout(parts.footerLeft);
    left->setContentsMargins(0, 0, 0, 0);
    footer->addWidget(parts.footerLeft, 1);
    parts.copy =
        AppButtonStyle::make(QStringLiteral("Копировать"), AppButtonStyle::Kind::ghost, parts.footer);
    parts.copy->setObjectName(QStringLiteral("runnerCopy"));
    parts.save =
        AppButtonStyle::make(QStringLiteral("Сохранить"), AppButtonStyle::Kind::secondary, parts.footer);
    parts.save->setObjectName(QStringLiteral("runnerSave"));
    parts.repeat =
        AppButtonStyle::make(QStringLiteral("Повторить"), AppButtonStyle::Kind::primary, parts.footer);
    parts.repeat->setObjectName(QStringLiteral("runnerRepeat"));
    footer->addWidget(parts.copy);
    footer->addWidget(parts.save);
    footer->addWidget(parts.repeat);
    return parts;
}

// Delegates so that makeParts runs before the AppDialog base is constructed. The controller must
// not be null, as it is dereferenced here.
RequestRunnerDialog::RequestRunnerDialog(RequestRunnerController* controller,
                                         plugins::FileDialogs& fileDialogs, ModalController<bool> modal,
                                         QWidget* parent)
    : RequestRunnerDialog(controller, fileDialogs, std::move(modal), parent, makeParts(*controller)) {}

// The close action takes its own copy of modal. The base is initialised before the members, so
// that copy is made before modal is moved into m_modal.
RequestRunnerDialog::RequestRunnerDialog(RequestRunnerController* controller,
                                         plugins::FileDialogs& fileDialogs, ModalController<bool> modal,
                                         QWidget* parent, Parts parts)
    : AppDialog({.title = controller->input().request.name(),
                 .body = parts.body,
                 .actions = parts.footer,
                 .maxWidth = 820,
                 .closeAction = [modal] { modal.dismiss(); },
                 .headerLeading = parts.method,
                 .titleDetail = parts.urlLabel},
                parent),
      m_controller(controller), m_fileDialogs(fileDialogs), m_modal(std::move(modal)),
      m_content(parts.content), m_footer(parts.footer), m_footerLeft(parts.footerLeft), m_copy(parts.copy),
      m_save(parts.save), m_repeat(parts.repeat) {
    setObjectName(QStringLiteral("requestRunner"));
    // The run lives as long as the dialog: closing it aborts the run.
    m_controller->setParent(this);
    // A slot cannot await, so the coroutine is detached and goes on after the click handler
    // returns.
    connect(m_copy, &QPushButton::clicked, this, [this] { async::detach(copyBody()); });
    connect(m_save, &QPushButton::clicked, this, [this] { async::detach(saveBody()); });
    connect(m_repeat, &QPushButton::clicked, this, &RequestRunnerDialog::rerun);
    // Connected before start, so a change signalled during start already reaches render. The
    // constructor draws nothing itself: the content stays empty until the first changed signal.
    connect(m_controller, &RequestRunnerController::changed, this, &RequestRunnerDialog::render);
    m_controller->start();
}

void RequestRunnerDialog::rerun() {
    // The button is disabled during a run, but this method is public, so the check is needed here
    // too.
    if (!m_controller->isFinished()) {
        return;
    }
    // The next answer opens on its body, even if the headers were on show before.
    m_tab = 0;
    m_controller->start();
}

// Remembers the tab even when no result is on screen; render applies it once the views exist. A
// non-null m_bodyView also vouches for the headers view and the two chips: render clears that
// pointer alone, so the other three must not be used without this test.
void RequestRunnerDialog::selectTab(int tab) {
    m_tab = tab;
    if (m_bodyView) {
        m_bodyView->setVisible(tab == 0);
        m_headersView->setVisible(tab == 1);
        m_answerTab->setChecked(tab == 0);
        m_headersTab->setChecked(tab == 1);
    }
}

// Requires a result in the controller, since it is dereferenced unchecked; render calls this after
// ruling out a running or failed run. It also points m_bodyView, m_headersView and both tab chips
// at the new widgets, which belong to the returned box and go with it.
QWidget* RequestRunnerDialog::buildResult() {
    const RequestRunResult& result = *m_controller->result();
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* tabs = new QHBoxLayout();
    tabs->setSpacing(8);
    m_answerTab = new SelectChip(QStringLiteral("Ответ"), box);
    m_answerTab->setObjectName(QStringLiteral("answerTab"));
    m_headersTab = new SelectChip(QStringLiteral("Заголовки (%1)").arg(result.headers.size()), box);
    m_headersTab->setObjectName(QStringLiteral("headersTab"));
    connect(m_answerTab, &QAbstractButton::clicked, this, [this] { selectTab(0); });
    connect(m_headersTab, &QAbstractButton::clicked, this, [this] { selectTab(1); });
    tabs->addWidget(m_answerTab);
    tabs->addWidget(m_headersTab);
    if (result.truncated) {
        tabs->addSpacing(6);
        tabs->addWidget(new IconMark(AppIcons::warningAmber, 18, &AppThemeContext::appWarning, box));
        // Shifting right by 20 divides by 1,048,576, turning bytes into whole MiB: a cap of 25 MiB
        // reads as 25.
        auto* note =
            new AppLabel(QStringLiteral("показаны первые %1 МБ").arg(RequestRunResult::kBodyCap >> 20),
                         AppFonts::text(12.5), &AppThemeContext::appWarning, box);
        note->setObjectName(QStringLiteral("truncatedNote"));
        tabs->addWidget(note);
    }
    tabs->addStretch(1);
    column->addLayout(tabs);
    // The view gets saveBody as a callback, so its own save button takes the same path as the one
    // in the footer.
    m_bodyView = new ResponseBodyView(
        result, [this] { async::detach(saveBody()); }, box);
    connect(m_bodyView, &ResponseBodyView::treeCopied, this,
            [this] { ToastWidget::show(this, QStringLiteral("Ответ скопирован"), ToastType::success); });
    column->addWidget(m_bodyView);
    // Both views go into the same column; selectTab then leaves one of them visible.
    m_headersView = buildHeadersView(result.headers);
    m_headersView->setParent(box);
    column->addWidget(m_headersView);
    return box;
}

// Rebuilds the content from the controller's state instead of updating it in place. A run that is
// not finished is tested first, then an error, and what remains is taken to have a result.
void RequestRunnerDialog::render() {
    const RequestRunnerController& c = *m_controller;
    QWidget* next = nullptr;
    if (!c.isFinished()) {
        next = buildStageList(c.stages());
        // The old view is a descendant of m_shown, which is deleted below, so the pointer has to
        // be dropped or selectTab and bodyView() would reach a dead widget.
        m_bodyView = nullptr;
    } else if (c.errorText()) {
        next = buildErrorPanel(*c.errorText());
        m_bodyView = nullptr;
    } else {
        next = buildResult();
    }
    // Null on the first render. Deletion waits for the event loop, so the old widget is hidden at
    // once; otherwise it could still be seen beside the new one.
    if (m_shown) {
        m_content->removeWidget(m_shown);
        m_shown->deleteLater();
        m_shown->hide();
    }
    m_shown = next;
    m_content->addWidget(next);
    if (m_bodyView) {
        // The views were just rebuilt, so the remembered tab has to be applied to them again.
        selectTab(m_tab);
    }
    renderFooter();
}

// Empty once there is a result, because renderFooter then shows the chips instead of a text.
QString RequestRunnerDialog::footerText() const {
    if (m_controller->result()) {
        return {};
    }
    return m_controller->errorText() ? QStringLiteral("Запрос завершился ошибкой")
                                     : QStringLiteral("Выполняется…");
}

void RequestRunnerDialog::renderFooter() {
    const std::optional<RequestRunResult>& result = m_controller->result();
    QLayout* left = m_footerLeft->layout();
    // takeAt returns null when the layout is empty, which ends the loop. It hands over the layout
    // item but not the widget inside, so the two are disposed of separately: the widget through
    // deleteLater, the item directly.
    while (QLayoutItem* item = left->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->deleteLater();
            w->hide();
        }
        delete item;
    }
    if (result) {
        left->addWidget(resultChips(*result, m_footerLeft));
    } else {
        auto* text =
            new AppLabel(footerText(), AppFonts::text(12.5), &AppThemeContext::appTextMuted, m_footerLeft);
        text->setObjectName(QStringLiteral("runnerFooterText"));
        left->addWidget(text);
    }
    // Copying is offered for text answers, saving for whatever result there is, and repeating
    // after a failed run as well.
    m_copy->setVisible(result && result->isText());
    m_save->setVisible(result.has_value());
    m_repeat->setEnabled(m_controller->isFinished());
}

// Decodes the body on another thread and puts it on the clipboard. Nothing of the dialog is read
// after the await, so the copy completes even if the dialog was closed meanwhile; the toast alone
// needs it.
QCoro::Task<> RequestRunnerDialog::copyBody() {
    if (!m_controller->result()) {
        co_return;
    }
    QPointer<RequestRunnerDialog> self(this);
    QFuture<QString> decoding = decodeUtf8OffThread(m_controller->result()->bodyBytes);
    const QString text = co_await decoding;
    AppClipboard::setText(text);
    if (self) {
        ToastWidget::show(self, QStringLiteral("Ответ скопирован"), ToastType::success);
    }
}

// Looks for an exact match in the table, so image/jpeg gives response.jpg. A type not listed, such
// as image/webp, falls through to isText, which decides between .txt and .bin.
QString RequestRunnerDialog::suggestedFileName(const RequestRunResult& result) {
    static const std::pair<const char*, const char*> names[] = {
        {"application/json", "response.json"}, {"text/html", "response.html"},
        {"application/xml", "response.xml"},   {"image/png", "response.png"},
        {"image/jpeg", "response.jpg"},        {"application/pdf", "response.pdf"},
    };
    const QString mime = result.mimeType();
    for (const auto& [type, name] : names) {
        if (mime == QLatin1String(type)) {
            return QString::fromLatin1(name);
        }
    }
    return result.isText() ? QStringLiteral("response.txt") : QStringLiteral("response.bin");
}

// Asks for a path, writes the body there and reports success with a toast.
QCoro::Task<> RequestRunnerDialog::saveBody() {
    const std::optional<RequestRunResult>& result = m_controller->result();
    if (!result) {
        co_return;
    }
    QPointer<RequestRunnerDialog> self(this);
    // Taken before the first suspension, because result refers into the controller, which dies
    // with the dialog. QByteArray shares its data, so this does not duplicate the body.
    const QByteArray bytes = result->bodyBytes;
    plugins::FileDialogs& dialogs = m_fileDialogs;
    QCoro::Task<std::optional<QString>> choosing =
        chooseFileToSave(this, dialogs, QString(), suggestedFileName(*result));
    const std::optional<QString> path = co_await std::move(choosing);
    // No path was chosen, so the save ends silently.
    if (!path) {
        co_return;
    }
    // The chosen file gets the kept bytes as they are, even when the dialog has gone meanwhile;
    // up to 25 MiB are written and flushed off the UI thread.
    QFuture<std::optional<QString>> writing =
        async::runOn<std::optional<QString>>(*QThreadPool::globalInstance(), [file = *path, bytes] {
            // QSaveFile writes to a temporary file and puts it in place on commit, so a failed
            // save leaves an earlier file of that name as it was. A short write counts as failure
            // and skips the commit. The lambda returns the error text, or nothing on success.
            QSaveFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
                return std::optional<QString>(out.errorString());
            }
            return std::optional<QString>();
        });
    // A failure leaves the coroutine as an exception rather than a toast, and its message uses
    // locals alone, so it does not depend on the dialog.
    if (const std::optional<QString> failure = co_await writing) {
        throw std::runtime_error(
            QStringLiteral("Не удалось сохранить ответ в %1: %2").arg(*path, *failure).toStdString());
    }
    if (self) {
        ToastWidget::show(self, QStringLiteral("Сохранено: ") + *path, ToastType::success);
    }
}

QCoro::Task<> openRequestRunner(QWidget* context, RunnerDialogDependencies dependencies,
                                RequestRunInput input) {
    ModalOptions options;
    // The name is read here because input is moved into the lambda below.
    options.name = input.request.name();
    // The lambda copies dependencies, but that struct holds references, so the runner service and
    // the file dialogs must live until the modal has closed.
    QCoro::Task<std::optional<bool>> showing = showModal<bool>(
        context,
        [dependencies, input = std::move(input)](ModalController<bool> modal) -> QWidget* {
            // Created without a parent; the dialog's constructor adopts it and starts the run.
            auto* controller = new RequestRunnerController({&dependencies.runner, dependencies.clock}, input);
            return new RequestRunnerDialog(controller, dependencies.fileDialogs, std::move(modal));
        },
        std::move(options));
    // The optional bool is discarded, since closing this dialog carries no answer.
    co_await std::move(showing);
}

} // namespace velmora
