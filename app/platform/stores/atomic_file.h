#pragma once
// Whole-file reads and crash-safe replacement of data files. A new content goes to "<path>.tmp",
// is flushed to the disk and renamed over the old file in one step, so a reader, or a run that is
// killed half-way, finds either the old or the new file and never a mix of both.

#include "platform/stores/regular_file.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace velmora::files {

// Creates the folder with any missing parents, each open to the owner only, and narrows the folder
// itself to the owner (the program's folders hold secrets and the log). False when it cannot, e.g.
// because a regular file stands where one of its folders should be.
bool ensureDirectory(const QString& path, QString* error = nullptr);

// Writes the bytes to "<path>.tmp" (replacing an earlier one), flushes them and renames the file
// over the path. False when any step fails; the target is then untouched (the temporary file may
// be left behind).
bool replaceFileAtomically(const QString& path, QByteArrayView data, QString* error = nullptr);

// What makes a written file's bytes durable before the rename (fsync; _commit on Windows): true
// when they are on the disk. Tests put in one that fails, as a full or failing disk would;
// returns the one it replaces.
using DiskSync = bool (*)(int handle);
DiskSync setDiskSync(DiskSync sync);

// Keeps the bytes of a file that could not be read beside it, as
// "<path>.unreadable-<first 8 hex digits of their SHA-256>", so that a later save cannot destroy
// them. The same content is kept once. The copy's path, or nothing when it could not be written.
std::optional<QString> keepUnreadableCopy(const QString& path, QByteArrayView bytes);

// Moves a file (or whatever stands at the path: a FIFO, a link) that exists but could not or may
// not be read out of the way,
// as "<path>.unreadable-<UTC time to the millisecond>", so that a later save cannot replace it.
// The new path, or nothing when the move failed.
std::optional<QString> moveUnreadableAside(const QString& path);

// UTF-8 to text; false in valid when the bytes were not valid UTF-8.
QString decodeUtf8(QByteArrayView bytes, bool* valid = nullptr);

} // namespace velmora::files
