/*
 * Describes the sync dialogs as plain data: each function fills in a ChoiceDialogSpec and shows
 * nothing itself. A caller passes the spec to openChoiceDialog() and gets back the number of the
 * button pressed, or an empty optional. Those numbers are a contract with the callers, so a
 * button's number and the comparison that reads it must change together. In the keep-or-delete
 * prompts 1 means delete and 0 means keep.
 */
#include "components/sync/cloud_sync_prompts.h"

#include "models/sync_key_text.h"
#include "widgets/app_clipboard.h"
#include "widgets/toast_center.h"

#include <QGuiApplication>
#include <QPushButton>

namespace velmora {

// Shared by the key chooser and the key management prompt, so the two keep the same title.
const QString kSyncKeyTitle = QStringLiteral("Ключ синхронизации");

// Cancel is the literal 0, while the other two buttons use named values. The caller must treat 0
// and an empty result alike, as both mean that no key was chosen.
ChoiceDialogSpec keyChooserPrompt() {
    return ChoiceDialogSpec{
        .title = kSyncKeyTitle,
        .text =
            QStringLiteral("Ключ шифрует проекты на этом устройстве. Сервер его не видит и восстановить не "
                           "сможет. Сохраните ключ и перенесите на другие устройства, чтобы видеть те же "
                           "проекты."),
        .buttons = {{QStringLiteral("Отмена"), AppButtonStyle::Kind::ghost, 0,
                     QStringLiteral("keyChoiceCancel")},
                    {QStringLiteral("Вставить ключ"), AppButtonStyle::Kind::secondary,
                     KeyChooserChoice::paste, QStringLiteral("keyChoicePaste")},
                    {QStringLiteral("Создать"), AppButtonStyle::Kind::primary, KeyChooserChoice::create,
                     QStringLiteral("keyChoiceCreate")}},
        .icon = AppIcons::key,
        .objectName = QStringLiteral("keyChooser"),
        .accessibleName = QStringLiteral("Ключ синхронизации: создать или вставить")};
}

// The single button together with dismissible set to false makes confirming the intended way out,
// since the key cannot be recovered later. The display form is computed here and captured by
// value: extra may build the box after the keyText reference has expired.
ChoiceDialogSpec generatedKeyPrompt(const QString& keyText) {
    const QString display = syncKeyDisplayForm(keyText);
    return ChoiceDialogSpec{
        .title = QStringLiteral("Ключ создан"),
        .text =
            QStringLiteral("Сохраните ключ. Без него данные в облаке не расшифровать — восстановления нет."),
        .buttons = {{QStringLiteral("Я сохранил"), AppButtonStyle::Kind::primary, 1,
                     QStringLiteral("keySaved")}},
        .extra = [display] { return keyTextBox(display); },
        .dismissible = false,
        .icon = AppIcons::key,
        .maxWidth = 520,
        .objectName = QStringLiteral("generatedKeyDialog")};
}

// Three outcomes instead of two, so the buttons carry ConflictChoice values, cast because the
// button field takes an int. A revision of 8 replaces %1 and reads as revision 8 in the text.
// Overwriting gets the danger style, as it replaces the newer cloud version.
ChoiceDialogSpec conflictPrompt(std::int64_t revision) {
    return ChoiceDialogSpec{
        .title = QStringLiteral("Конфликт версий"),
        .text = QStringLiteral("В облаке уже есть более новая версия (ревизия %1). Можно скачать её или "
                               "перезаписать своей.")
                    .arg(revision),
        .buttons = {{QStringLiteral("Отмена"), AppButtonStyle::Kind::ghost,
                     static_cast<int>(ConflictChoice::cancel), QStringLiteral("conflictCancel")},
                    {QStringLiteral("Скачать серверную"), AppButtonStyle::Kind::secondary,
                     static_cast<int>(ConflictChoice::download), QStringLiteral("conflictDownload")},
                    {QStringLiteral("Перезаписать сервер"), AppButtonStyle::Kind::danger,
                     static_cast<int>(ConflictChoice::overwrite), QStringLiteral("conflictOverwrite")}},
        .icon = AppIcons::warningAmber,
        .maxWidth = 500,
        .objectName = QStringLiteral("conflictDialog")};
}

// Asks about the cloud copy only. The answer 1 leads to deletion, after which the project can be
// uploaded under the current key; 0 leaves the unreadable copy where it is.
ChoiceDialogSpec decryptFailedPrompt() {
    return ChoiceDialogSpec{
        .title = QStringLiteral("Не удалось расшифровать"),
        .text = QStringLiteral("Данные в облаке зашифрованы другим ключом. Чтобы загрузить проект с "
                               "текущим ключом, удалите старую облачную копию."),
        .buttons = {{QStringLiteral("Отмена"), AppButtonStyle::Kind::ghost, 0, QStringLiteral("decryptKeep")},
                    {QStringLiteral("Удалить из облака"), AppButtonStyle::Kind::danger, 1,
                     QStringLiteral("decryptDelete")}},
        .icon = AppIcons::lock,
        .objectName = QStringLiteral("decryptFailedDialog")};
}

// The number stands after a colon, so the sentence needs no plural form: a count of 1 and a count
// of 5 both read correctly. The text holds for a count above zero, which the caller has to make
// sure of.
ChoiceDialogSpec dataOfAnotherKeyPrompt(qsizetype count) {
    return ChoiceDialogSpec{
        .title = QStringLiteral("В облаке уже есть данные"),
        .text = QStringLiteral("Найдено проектов: %1. Если они зашифрованы другим ключом, открыть их "
                               "новым не получится. Можно удалить облачные копии и загрузить проекты "
                               "заново.")
                    .arg(count),
        .buttons = {{QStringLiteral("Оставить"), AppButtonStyle::Kind::ghost, 0,
                     QStringLiteral("foreignKeep")},
                    {QStringLiteral("Удалить из облака"), AppButtonStyle::Kind::danger, 1,
                     QStringLiteral("foreignDelete")}},
        .icon = AppIcons::cloud,
        .objectName = QStringLiteral("foreignDataDialog")};
}

ChoiceDialogSpec keyManagementPrompt(const QString& keyText) {
    // The spec outlives this call, so both the copy handler and extra capture the key text by
    // value; a captured reference could dangle by the time a button is clicked. Designated
    // initialisers must follow the order in which the struct declares its fields, so a new field
    // has to go in its proper place. The empty braces in the last button stand for no click
    // handler and are needed to reach the field after it.
    return ChoiceDialogSpec{.title = kSyncKeyTitle,
                            .buttons = {{QStringLiteral("Копировать"), AppButtonStyle::Kind::secondary, 0,
                                         QStringLiteral("keyCopy"),
                                         [keyText](QPushButton* button) {
                                             // The undivided key text, not the display form.
                                             AppClipboard::setText(keyText);
                                             // The toast is shown through the button handed to the
                                             // handler, so the prompt needs no pointer to the
                                             // dialog around it.
                                             ToastWidget::show(button, QStringLiteral("Ключ скопирован"),
                                                               ToastType::success);
                                         }},
                                        {QStringLiteral("Другой ключ"), AppButtonStyle::Kind::secondary,
                                         KeyManagementChoice::replaceKey, QStringLiteral("keyReplace")},
                                        {QStringLiteral("Удалить"),
                                         AppButtonStyle::Kind::ghost,
                                         KeyManagementChoice::forget,
                                         QStringLiteral("keyForget"),
                                         {},
                                         true}},
                            .extra = [keyText] { return keyTextBox(syncKeyDisplayForm(keyText)); },
                            .icon = AppIcons::key,
                            .maxWidth = 520,
                            .objectName = QStringLiteral("keyManagementDialog"),
                            .accessibleName = QStringLiteral("Ключ синхронизации: управление")};
}

// Shown after the key has been removed, so neither button restores it; the choice is only whether
// the copies stay. The count comes from the list taken before the removal: with 2 ids the text
// says that 2 projects remain. The caller skips this prompt when that list is empty.
ChoiceDialogSpec deleteAfterForgetPrompt(qsizetype count) {
    return ChoiceDialogSpec{
        .title = QStringLiteral("Удалить проекты из облака?"),
        .text = QStringLiteral("Ключ удалён. В облаке осталось %1 проект(ов), зашифрованных этим ключом "
                               "— открыть их больше не получится. Удалить их из облака?")
                    .arg(count),
        .buttons = {{QStringLiteral("Оставить"), AppButtonStyle::Kind::ghost, 0,
                     QStringLiteral("forgetKeep")},
                    {QStringLiteral("Удалить"), AppButtonStyle::Kind::danger, 1,
                     QStringLiteral("forgetDelete")}},
        .icon = AppIcons::deleteOutline,
        .objectName = QStringLiteral("forgetDeleteDialog")};
}

} // namespace velmora
