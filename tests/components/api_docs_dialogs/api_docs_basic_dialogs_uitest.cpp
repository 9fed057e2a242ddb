/*
 * Opens the request, project and collection dialogs in an overlay window, works their fields by
 * label and checks what they give back. A dialog's outcome lands in a shared Flow: done tells that
 * it has closed, and value is empty when it was cancelled. Messages records the label of a
 * required field that was left blank, and Ids hands out numbered ids and counts how often it was
 * asked. A refused save leaves the dialog open, so a test can correct the field and submit the
 * same form again.
 */
#include "dialog_driver.h"

#include "components/api_docs_dialogs/api_docs_basic_dialogs.h"
#include "platform/time/manual_clock.h"
#include "utils/unicode_text.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The dialogs take the rule for tidying a collection name from outside. With this one " Orders "
// and "Orders" are the same collection, and a name of spaces alone counts as blank.
ApiDocsGroupNormalizer trim() {
    return [](const QString& name) { return trimUnicode(name); };
}

// Gives a request with a value in the fields the dialog must carry through as well as in those it
// edits. The id starts with 7, so it can't be mistaken for the first id Ids hands out, which
// starts with 1.
ApiRequestDefinition sampleRequest(const QString& group, const QString& method = QStringLiteral("GET")) {
    ApiRequestDefinition::Fields f;
    f.id = QStringLiteral("7_request");
    f.group = group;
    f.name = QStringLiteral("Пользователи");
    f.method = method;
    f.path = QStringLiteral("/users");
    f.headers = {ApiKeyValueEntry({.key = QStringLiteral("Accept"), .value = QStringLiteral("*/*")})};
    f.useProjectAuth = true;
    return ApiRequestDefinition(std::move(f));
}

// Keeps one request dialog open for the length of a test, together with the window, the messages
// and the ids it uses. The constructor opens it and the destructor closes whatever is left.
struct RequestDialog {
    OverlayWindow w;
    Messages messages;
    Ids ids;
    std::shared_ptr<Flow<ApiRequestDefinition>> flow = std::make_shared<Flow<ApiRequestDefinition>>();

    // The default names hold Orders twice, once with spaces around it, so the collections on offer
    // are Billing and Orders.
    RequestDialog(ApiRequestDefinition request, bool isNew = false,
                  QStringList names = {QStringLiteral(" Orders "), QStringLiteral("Billing"),
                                       QStringLiteral("Orders")}) {
        start(flow,
              openApiDocsRequestDialog(w.host.page(), {.collectionNames = std::move(names),
                                                       .request = std::move(request),
                                                       .isNew = isNew,
                                                       .nextId = ids.function(),
                                                       .normalizeGroupName = trim(),
                                                       .showRequiredFieldMessage = messages.function()}));
        // Looked up only after start, since the form exists once the dialog has been opened. Tests
        // check the pointer before relying on it where the opening itself is under test.
        form = topForm(w);
    }
    // The body of a destructor runs before the members are destroyed, so the dialog is closed
    // while the window, messages and ids it was given still exist.
    ~RequestDialog() { closeAll(w, flow); }
    AppFormDialog* form = nullptr;
};

TEST(RequestDialog, OffersTheNormalisedSortedCollectionsAndChoosesTheRequestsOne) {
    RequestDialog d(
        sampleRequest(QStringLiteral("Orders")), false,
        {QStringLiteral(" Orders "), QStringLiteral("Billing"), QString(), QStringLiteral("Orders")});
    ASSERT_TRUE(d.form);
    EXPECT_EQ(d.form->accessibleName(), QStringLiteral("Редактировать запрос"));
    ApiDocsChoiceField* collection = choice(d.form, QStringLiteral("Коллекция"));
    ASSERT_TRUE(collection);
    // Four names come in and two remain: the spaces go, the two Orders merge and the empty name
    // adds no entry of its own. The empty value in front stands for no collection and the last one
    // for making a new one, and neither takes part in the sorting.
    EXPECT_EQ(collection->offeredValues(), (QStringList{QString(), QStringLiteral("Billing"),
                                                        QStringLiteral("Orders"), kApiDocsCreateNewGroup}));
    EXPECT_EQ(collection->comboBox()->itemText(0), QStringLiteral("Без коллекции"));
    EXPECT_EQ(collection->comboBox()->itemText(3), QStringLiteral("Создать новую коллекцию"));
    EXPECT_EQ(collection->comboBox()->currentText(), QStringLiteral("Orders"));
    EXPECT_FALSE(shown(textField(d.form, QStringLiteral("Новая коллекция")), d.form));
    ApiDocsChoiceField* mode = choice(d.form, QStringLiteral("Тип тела запроса"));
    QStringList labels;
    for (int i = 0; i < mode->comboBox()->count(); ++i) {
        labels << mode->comboBox()->itemText(i);
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Без тела"), QStringLiteral("JSON"),
                                   QStringLiteral("form-data"), QStringLiteral("x-www-form-urlencoded"),
                                   QStringLiteral("Файл"), QStringLiteral("GraphQL")}));
    // The order is part of the check, since the lists are compared item by item.
    EXPECT_EQ(choice(d.form, QStringLiteral("Метод"))->offeredValues(),
              (QStringList{"GET", "POST", "PUT", "PATCH", "DELETE"}));
}

// " Legacy " matches neither Billing nor Orders even when trimmed, so the dialog chooses the entry
// for a new collection and puts the stored name in its field. The spaces stay while editing; they
// go only when the request is saved.
TEST(RequestDialog, AnUnknownGroupOpensAsANewCollectionAndComesBackTrimmed) {
    RequestDialog d(sampleRequest(QStringLiteral(" Legacy ")));
    ApiDocsChoiceField* collection = choice(d.form, QStringLiteral("Коллекция"));
    EXPECT_EQ(collection->value(), kApiDocsCreateNewGroup);
    AppTextField* newGroup = textField(d.form, QStringLiteral("Новая коллекция"));
    ASSERT_TRUE(shown(newGroup, d.form));
    EXPECT_EQ(newGroup->text(), QStringLiteral(" Legacy "));
    submit(d.w);
    ASSERT_TRUE(finished(d.flow));
    ASSERT_TRUE(d.flow->value);
    EXPECT_EQ(d.flow->value->group(), QStringLiteral("Legacy"));
}

// One message is shown at a time. With both fields blank the name is reported, and the collection
// is reported only once the name is filled in.
TEST(RequestDialog, ChecksTheNameFirstThenTheNewCollection) {
    struct Case {
        const char* name;
        QString requestName;
        QString newGroup;
        QString message;
    };
    const Case cases[] = {
        {"both missing", QStringLiteral("   "), QString(), QStringLiteral("Название запроса")},
        {"name missing", QString(), QStringLiteral("New"), QStringLiteral("Название запроса")},
        {"collection blank", QStringLiteral("Список"), QStringLiteral("   "),
         QStringLiteral("Название коллекции")},
    };
    for (const Case& c : cases) {
        RequestDialog d(sampleRequest(QString()));
        type(textField(d.form, QStringLiteral("Название запроса")), c.requestName);
        pick(choice(d.form, QStringLiteral("Коллекция")), kApiDocsCreateNewGroup);
        type(textField(d.form, QStringLiteral("Новая коллекция")), c.newGroup);
        submit(d.w);
        EXPECT_EQ(d.messages.last(), c.message) << c.name;
        EXPECT_EQ(openDialogs(d.w), 1) << c.name;
        EXPECT_FALSE(d.flow->done) << c.name;
        // A refusal must not tidy the input: the three spaces of the last case are still in the
        // field afterwards.
        EXPECT_EQ(textField(d.form, QStringLiteral("Новая коллекция"))->text(), c.newGroup) << c.name;
    }
}

// Trimming is all that happens to the path: " orders/{id} " is saved without a leading slash being
// added. What the form did not change, such as the id and the header, comes from the request that
// was passed in.
TEST(RequestDialog, SavesTheChoicesAndTrimmedTextsAndKeepsTheRest) {
    RequestDialog d(sampleRequest(QStringLiteral("Billing")));
    type(textField(d.form, QStringLiteral("Название запроса")), QStringLiteral("  Заказы  "));
    type(textField(d.form, QStringLiteral("Path")), QStringLiteral(" orders/{id} "));
    type(textField(d.form, QStringLiteral("Описание")), QStringLiteral(" Все заказы "));
    pick(choice(d.form, QStringLiteral("Метод")), QStringLiteral("POST"));
    pick(choice(d.form, QStringLiteral("Тип тела запроса")), ApiBodyModes::FormData);
    // A new collection typed, then hidden again by another choice: its text stays but is not used.
    pick(choice(d.form, QStringLiteral("Коллекция")), kApiDocsCreateNewGroup);
    type(textField(d.form, QStringLiteral("Новая коллекция")), QStringLiteral("Drafts"));
    pick(choice(d.form, QStringLiteral("Коллекция")), QString());
    EXPECT_FALSE(shown(textField(d.form, QStringLiteral("Новая коллекция")), d.form));
    pick(choice(d.form, QStringLiteral("Коллекция")), kApiDocsCreateNewGroup);
    EXPECT_EQ(textField(d.form, QStringLiteral("Новая коллекция"))->text(), QStringLiteral("Drafts"));
    pick(choice(d.form, QStringLiteral("Коллекция")), QString());
    // The sample request starts with this on, so one click turns it off.
    toggle(d.form, QStringLiteral("Использовать auth проекта"))->click();
    submit(d.w);
    ASSERT_TRUE(finished(d.flow));
    ASSERT_TRUE(d.flow->value);
    const ApiRequestDefinition& r = *d.flow->value;
    EXPECT_EQ(r.id(), QStringLiteral("7_request"));
    EXPECT_EQ(r.name(), QStringLiteral("Заказы"));
    EXPECT_EQ(r.path(), QStringLiteral("orders/{id}"));
    EXPECT_EQ(r.description(), QStringLiteral("Все заказы"));
    EXPECT_EQ(r.method(), QStringLiteral("POST"));
    EXPECT_EQ(r.bodyMode(), ApiBodyModes::FormData);
    EXPECT_EQ(r.group(), QString());
    EXPECT_FALSE(r.useProjectAuth());
    EXPECT_EQ(r.headers().size(), 1);
    // An edited request keeps its id, so no new one may be asked for.
    EXPECT_EQ(*d.ids.calls, 0);
}

// HEAD is not among the five methods on offer. The list then has nothing chosen, index -1, and
// saving must take the stored method rather than an empty text or the first entry. As the request
// is new, its id 7_request is replaced by the first one from Ids.
TEST(RequestDialog, AMethodOutsideTheListShowsNoChoiceAndStaysUnlessPicked) {
    RequestDialog d(sampleRequest(QString(), QStringLiteral("HEAD")), true);
    EXPECT_EQ(d.form->accessibleName(), QStringLiteral("Новый запрос"));
    EXPECT_EQ(choice(d.form, QStringLiteral("Метод"))->comboBox()->currentIndex(), -1);
    submit(d.w);
    ASSERT_TRUE(finished(d.flow));
    ASSERT_TRUE(d.flow->value);
    EXPECT_EQ(d.flow->value->method(), QStringLiteral("HEAD"));
    EXPECT_EQ(d.flow->value->id(), QStringLiteral("1_request"));
}

// The request is new and its name has been changed, so a save would give a value and use up an id.
// Cancelling must do neither, which shows that the id is taken at saving and not at opening.
TEST(RequestDialog, EveryWayToCancelGivesNothing) {
    for (Cancel how : {Cancel::button, Cancel::escape, Cancel::outside}) {
        RequestDialog d(sampleRequest(QString()), true);
        type(textField(d.form, QStringLiteral("Название запроса")), QStringLiteral("x"));
        cancel(d.w, how);
        ASSERT_TRUE(finished(d.flow)) << static_cast<int>(how);
        EXPECT_FALSE(d.flow->value) << static_cast<int>(how);
        EXPECT_EQ(*d.ids.calls, 0);
    }
}

TEST(ProjectDialog, ANewProjectGetsItsIdAndBothDatesAtSavingAnEditKeepsCreatedAt) {
    OverlayWindow w;
    Messages messages;
    Ids ids;
    ManualClock clock{1'700'000'000'000'000};
    // Declared after the clock it points the dialogs to, so it is destroyed first and the clock is
    // never gone while still in use.
    const ScopedApiDocsClock useClock(clock);
    const ApiDocumentationProject empty = ApiDocumentationProject::createEmpty();
    // Time passes between making the empty project and saving it. The createdAt expected below is
    // read from the clock after the save, so a date kept from the start would be five seconds too
    // early.
    clock.advance(std::chrono::seconds(5));
    auto flow = std::make_shared<Flow<ApiDocumentationProject>>();
    start(flow, openApiDocsProjectDialog(w.host.page(), empty, true, ids.function(), messages.function()));
    AppFormDialog* form = topForm(w);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->accessibleName(), QStringLiteral("Новый проект"));
    EXPECT_EQ(textField(form, QStringLiteral("Название проекта"))->text(), QStringLiteral("Новый проект"));
    type(textField(form, QStringLiteral("Название проекта")), QStringLiteral("  "));
    submit(w);
    EXPECT_EQ(messages.last(), QStringLiteral("Название проекта"));
    type(textField(form, QStringLiteral("Название проекта")), QStringLiteral(" Магазин "));
    type(textField(form, QStringLiteral("Base URL")), QStringLiteral(" https://api.example.test "));
    submit(w);
    ASSERT_TRUE(finished(flow));
    ASSERT_TRUE(flow->value);
    const ApiDocumentationProject created = *flow->value;
    EXPECT_EQ(created.id(), QStringLiteral("1_project"));
    EXPECT_EQ(created.name(), QStringLiteral("Магазин"));
    EXPECT_EQ(created.baseUrl(), QStringLiteral("https://api.example.test"));
    EXPECT_EQ(created.createdAt(), ApiDateTime::fromEpochMicros(clock.wallMicros(), false));
    EXPECT_EQ(created.updatedAt(), created.createdAt());

    // Another minute sets the two dates apart: after the edit createdAt must still be the first
    // save's time while updatedAt has moved on. The same Ids is used, so a newly drawn id would be
    // 2_project and fail the comparison.
    clock.advance(std::chrono::seconds(60));
    auto edit = std::make_shared<Flow<ApiDocumentationProject>>();
    start(edit, openApiDocsProjectDialog(w.host.page(), created, false, ids.function(), messages.function()));
    EXPECT_EQ(topForm(w)->accessibleName(), QStringLiteral("Редактировать проект"));
    submit(w);
    ASSERT_TRUE(finished(edit));
    ASSERT_TRUE(edit->value);
    EXPECT_EQ(edit->value->id(), created.id());
    EXPECT_EQ(edit->value->createdAt(), created.createdAt());
    EXPECT_EQ(edit->value->updatedAt(), ApiDateTime::fromEpochMicros(clock.wallMicros(), false));
}

TEST(CollectionDialog, RefusesABlankNameAndGivesTheTrimmedOne) {
    OverlayWindow w;
    Messages messages;
    auto flow = std::make_shared<Flow<QString>>();
    start(flow, openApiDocsCollectionDialog(w.host.page(), trim(), messages.function()));
    AppFormDialog* form = topForm(w);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->submitButton()->text(), QStringLiteral("Создать"));
    type(textField(form, QStringLiteral("Название коллекции")), QStringLiteral("   "));
    submit(w);
    EXPECT_EQ(messages.last(), QStringLiteral("Название коллекции"));
    EXPECT_FALSE(flow->done);
    type(textField(form, QStringLiteral("Название коллекции")), QStringLiteral(" Users "));
    submit(w);
    ASSERT_TRUE(finished(flow));
    // The value is optional, and an empty one equals no string, so this also checks that a name
    // was given at all.
    EXPECT_EQ(flow->value, QStringLiteral("Users"));
}

} // namespace
