#pragma once
// The questions the cloud sync dialog and the key setup put to the user, each a dialog of a text
// and a row of choices (see openChoiceDialog).

#include "components/sync/cloud_dialog_parts.h"

#include <QString>

#include <cstdint>

namespace velmora {

extern const QString kSyncKeyTitle;

enum KeyChooserChoice { paste = 1, create = 2 };
enum KeyManagementChoice { replaceKey = 1, forget = 2 };
// The answer of the conflict dialog.
enum class ConflictChoice { cancel, download, overwrite };

// Create or paste a key ("Отмена" gives 0).
ChoiceDialogSpec keyChooserPrompt();
// The new key, shown once; only its button closes it.
ChoiceDialogSpec generatedKeyPrompt(const QString& keyText);
// Values of ConflictChoice.
ChoiceDialogSpec conflictPrompt(std::int64_t revision);
// 1: delete the cloud copy.
ChoiceDialogSpec decryptFailedPrompt();
// 1: delete the copies.
ChoiceDialogSpec dataOfAnotherKeyPrompt(qsizetype count);
// "Копировать" stays open and copies the key text; the other two are KeyManagementChoice.
ChoiceDialogSpec keyManagementPrompt(const QString& keyText);
// 1: delete the copies.
ChoiceDialogSpec deleteAfterForgetPrompt(qsizetype count);

} // namespace velmora
