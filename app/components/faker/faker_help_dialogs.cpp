/*
 * Builds the bodies of two modal dialogs from fixed texts and shows them. Each show function is a
 * coroutine that passes showModal a builder; the builder receives the modal's controller, wires
 * the closing actions to it and returns the finished AppDialog. The bodies are assembled
 * bottom-up: small helpers make labels, step rows and boxes without a parent, and column puts them
 * into one widget that takes them over. The result of the modal is ignored, so every way of
 * closing means the same to the caller.
 */
#include "components/faker/faker_help_dialogs.h"

#include "components/faker/faker_ui.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_dialog.h"
#include "widgets/app_label.h"
#include "widgets/app_modal.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStringList>

namespace velmora {

namespace {

// A numbered instruction of the help dialog. The number is written out in the data and not derived
// from the position, so inserting or moving a step means renumbering the others by hand.
struct Step {
    int number;
    QString title;
    QString text;
};

// One titled box of sample text, with one string per line. The monospace flag chooses more than
// the font: it also turns word wrap off, so code and JSON keep their line breaks and indentation.
struct ExampleBlock {
    QString title;
    QStringList lines;
    bool monospace;
};

// A 26-pixel disc with a step's number in it. Both colours are read from the theme during
// painting, so the theme handler only has to ask for a repaint.
class NumberCircle : public QWidget {
public:
    explicit NumberCircle(int number) : m_number(number) {
        setFixedSize(26, 26);
        AppThemeContext::onThemeChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppThemeContext::appAccent());
        p.drawEllipse(rect());
        // The pen was switched off to draw the disc without an outline and must be set again here,
        // since text is drawn with the pen and would otherwise be invisible.
        p.setPen(AppThemeContext::appOnAccent());
        p.setFont(AppFonts::text(12.5, QFont::DemiBold));
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
};

// Eliding is switched off together with turning wrap on, so that long text goes on to further
// lines and is not cut with an ellipsis. The colour is passed as a source and not as a fixed
// value.
AppLabel* wrapped(const QString& text, const QFont& font, AppLabel::ColorSource color) {
    auto* label = new AppLabel(text, font, std::move(color));
    label->setElided(false);
    label->setWordWrap(true);
    return label;
}

QWidget* stepRow(const Step& step) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Aligned to the top so that the number stays beside the step's title when the text wraps to
    // several lines; by default it would be centred on the height of the row.
    layout->addWidget(new NumberCircle(step.number), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(wrapped(step.title, AppFonts::label(), &AppThemeContext::appTextPrimary));
    texts->addWidget(wrapped(step.text, AppFonts::smallBody(), &AppThemeContext::appTextSecondary));
    // The labels were added to a layout that had no widget yet. They get row as their parent only
    // here, when the inner layout joins the outer one. The stretch of 1 gives the texts all the
    // width the circle leaves.
    layout->addLayout(texts, 1);
    return row;
}

// A full-width box: the title, then the lines as selectable text.
QWidget* block(const ExampleBlock& b) {
    auto* box = new AppTintPanel(&AppThemeContext::appPanelAlt, &AppThemeContext::appBorder, 8);
    box->setAccessibleName(b.title);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(6);
    layout->addWidget(fakerui::title(b.title, box));
    // All lines go into one label, not one label each, so a selection can run across the whole
    // sample and be copied in one go.
    auto* text = wrapped(b.lines.join(u'\n'), b.monospace ? AppFonts::code(12.5) : AppFonts::smallBody(),
                         &AppThemeContext::appTextPrimary);
    // Undoes the wrap that wrapped() has just set when the sample is monospace; a wrapped line of
    // JSON or curl would look like two lines.
    text->setWordWrap(!b.monospace);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Set after the interaction flags because setTextInteractionFlags changes the label's focus
    // policy itself. Strong focus lets both Tab and a click reach the text, which selection by
    // keyboard needs.
    text->setFocusPolicy(Qt::StrongFocus);
    text->setObjectName(QStringLiteral("fakerExampleText"));
    layout->addWidget(text);
    return box;
}

// Stacks the views in list order. Adding them to a layout already installed on body makes body
// their parent, so the caller hands over ownership and must not put a view into two columns.
QWidget* column(const QList<QWidget*>& views) {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    for (QWidget* v : views) {
        layout->addWidget(v);
    }
    return body;
}

// Takes the controller because the closing button is part of this body, as its last row.
// exampleBody needs none, since that dialog passes its button through the actions slot.
QWidget* helpBody(const ModalController<bool>& controller) {
    const Step steps[] = {
        {1, QStringLiteral("Создайте группу и роут"),
         QStringLiteral(
             "Группы — как коллекции в конструкторе API: нужны, чтобы разложить роуты по смыслу. Кнопки "
             "«+ Группа» и «+ Роут» — слева.")},
        {2, QStringLiteral("Укажите метод и путь"),
         QStringLiteral(
             "Например, GET и /user/{id}. Всё, что в фигурных скобках — параметр пути: он появится в "
             "блоке «Параметры пути», где можно задать тип и ограничения (integer, min: 1).")},
        {3, QStringLiteral("Опишите ответ"),
         QStringLiteral(
             "В блоке «Ответ» выберите тип (json/text/html/xml/empty), код и добавьте поля. У каждого поля "
             "выберите тип: person.fullName, internet.email, integer, uuid, date… — значение "
             "сгенерируется.")},
        {4, QStringLiteral("Возьмите данные из запроса"),
         QStringLiteral(
             "В правиле поля есть «Ссылка на запрос»: req.params.id, req.query.page, req.body.login, "
             "req.headers.x-api-key. Тогда значение не генерируется, а повторяет запрос. Есть «Если "
             "ссылка не нашлась» — значение по умолчанию.")},
        {5, QStringLiteral("Запустите и вызывайте"),
         QStringLiteral("Введите порт в шапке и нажмите «Запустить». Сервер слушает только 127.0.0.1: "
                        "http://127.0.0.1:3000/user/42. Запросы видны в журнале внизу.")},
    };
    QList<QWidget*> views;
    for (const Step& s : steps) {
        views.append(stepRow(s));
    }
    // This sample repeats the route the steps talk about, GET /user/{id} with a reference to
    // req.params.id and req.query.page. A change to the names in the steps has to be made here as
    // well.
    views.append(
        block({QStringLiteral("Пример"),
               {QStringLiteral("GET /user/{id}"), QStringLiteral("  path id: integer, min 1"),
                QStringLiteral("  query page: integer, default 1"), QStringLiteral("  ответ 200 json:"),
                QStringLiteral("    id:   integer, ссылка req.params.id"),
                QStringLiteral("    page: integer, ссылка req.query.page, иначе 1"),
                QStringLiteral("    name: person.fullName"), QStringLiteral("    email: internet.email"),
                QStringLiteral("    active: boolean")},
               true}));
    views.append(
        wrapped(QStringLiteral(
                    "Проверка запроса: у полей query/headers/body можно включить «Обязательное» и задать "
                    "ограничения — сервер ответит 400 со списком проблем. Код и текст ошибки настраиваются в "
                    "блоке «Ошибка валидации». Задержка ответа задаётся в «Основном» и в «Ответе»."),
                AppFonts::smallBody(), &AppThemeContext::appTextSecondary));
    auto* understood = fakerui::button(QStringLiteral("Понятно"), AppButtonStyle::Kind::ghost);
    understood->setObjectName(QStringLiteral("fakerHelpClose"));
    // The controller is captured by value because the reference parameter ends with this function,
    // long before the click. The button is also the context object, so the connection goes away
    // with it.
    QObject::connect(understood, &QPushButton::clicked, understood,
                     [controller] { controller.complete(true); });
    views.append(AppDialog::buttonRow({understood}));
    return column(views);
}

QWidget* exampleBody() {
    // The boxes describe one route and have to agree with each other. In the request, 42 and
    // page=2 come back as "id": 42 and "page": 2; in the last box, id 0 breaks the rule "min 1"
    // and so gives the 400 answer. Changing a limit or a value in one box means checking the rest.
    const ExampleBlock blocks[] = {
        {QStringLiteral("Роут"),
         {QStringLiteral("GET /user/{id}"), QStringLiteral("  задержка: 0 мс, роут включён")},
         false},
        {QStringLiteral("Что проверяем"),
         {QStringLiteral("path id   — integer, обязательный, min 1"),
          QStringLiteral("query page — integer, от 1 до 100, по умолчанию 1")},
         false},
        {QStringLiteral("Как заполнен ответ"),
         {QStringLiteral("id     — integer, ссылка req.params.id"),
          QStringLiteral("page   — integer, ссылка req.query.page, иначе 1"),
          QStringLiteral("name   — person.fullName (генерируется)"),
          QStringLiteral("email  — internet.email (генерируется)"),
          QStringLiteral("active — boolean (генерируется)")},
         false},
        {QStringLiteral("Запрос"), {QStringLiteral("curl \"http://127.0.0.1:3000/user/42?page=2\"")}, true},
        {QStringLiteral("Ответ 200"),
         {QStringLiteral("{"), QStringLiteral("  \"id\": 42,"), QStringLiteral("  \"page\": 2,"),
          QStringLiteral("  \"name\": \"Emily Carter\","),
          QStringLiteral("  \"email\": \"emily.carter@example.com\","), QStringLiteral("  \"active\": true"),
          QStringLiteral("}")},
         true},
        {QStringLiteral("Если запрос не прошёл проверку"),
         {QStringLiteral("curl \"http://127.0.0.1:3000/user/0\""), QString(), QStringLiteral("HTTP 400"),
          QStringLiteral("{"), QStringLiteral("  \"error\": \"Validation failed\","),
          QStringLiteral("  \"code\": 400,"), QStringLiteral("  \"details\": ["),
          QStringLiteral("    { \"location\": \"pathParams\", \"field\": \"pathParams.id\","),
          QStringLiteral("      \"message\": \"должно быть >= 1\" }"), QStringLiteral("  ]"),
          QStringLiteral("}")},
         true},
    };
    QList<QWidget*> views;
    for (const ExampleBlock& b : blocks) {
        // Each box copies what it needs into its labels, so the local array may end with this
        // function.
        views.append(block(b));
    }
    views.append(wrapped(
        QStringLiteral("По такому же принципу собирается POST: поля в блоке «Поля тела» становятся "
                       "обязательными, а значения из тела подставляются в ответ через req.body.login."),
        AppFonts::smallBody(), &AppThemeContext::appTextSecondary));
    return column(views);
}

} // namespace

QCoro::Task<> showFakerHelpDialog(QWidget* context) {
    ModalOptions options;
    options.name = kFakerHelpDialogName;
    // The builder captures nothing and takes the controller by value; the close action and the
    // button keep copies of their own, which remain usable after the builder has returned.
    const auto build = [](ModalController<bool> controller) -> QWidget* {
        return new AppDialog(
            {.title = kFakerHelpDialogName,
             .body = helpBody(controller),
             .icon = AppIcons::helpOutline,
             .subtitle = QStringLiteral("Роут — это метод, путь и описание ответа. Значения полей "
                                        "генерируются автоматически или берутся из запроса."),
             .maxWidth = 640,
             .closeAction = [controller] { controller.dismiss(); }});
    };
    // The coroutine resumes when the modal is finished, either by the button through
    // complete(true) or by the close action through dismiss(). The value is dropped, as there is
    // nothing to decide.
    co_await showModal<bool>(context, build, std::move(options));
}

QCoro::Task<> showFakerExampleDialog(QWidget* context) {
    ModalOptions options;
    options.name = kFakerExampleDialogName;
    const auto build = [](ModalController<bool> controller) -> QWidget* {
        auto* understood = fakerui::button(QStringLiteral("Понятно"), AppButtonStyle::Kind::primary);
        understood->setObjectName(QStringLiteral("fakerExampleClose"));
        QObject::connect(understood, &QPushButton::clicked, understood,
                         [controller] { controller.complete(true); });
        // The button goes into the actions slot here, separate from the body, unlike in the help
        // dialog, where it is the last row of the body.
        return new AppDialog(
            {.title = kFakerExampleDialogName,
             .body = exampleBody(),
             .icon = AppIcons::autoAwesome,
             .subtitle = QStringLiteral("Так выглядит готовый роут: что приходит в запросе, что "
                                        "проверяется и что вернёт сервер."),
             .actions = AppDialog::buttonRow({understood}),
             .maxWidth = 680,
             .closeAction = [controller] { controller.dismiss(); }});
    };
    co_await showModal<bool>(context, build, std::move(options));
}

} // namespace velmora
