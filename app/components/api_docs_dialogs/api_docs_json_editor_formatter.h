#pragma once
// The pairing rules of the JSON editor: typing an opener ({ [ ( ") inserts its closer after the
// caret, and typing a closer right before the same closer steps over it. Only typing counts: an
// edit is typing when it inserts one character at a collapsed caret and changes nothing else, so
// a paste over a selection (even one character longer than it) is taken as it is.

#include <QChar>
#include <QString>

#include <optional>

namespace velmora {

// A text with its selection; start and end in UTF-16 code units, start <= end when valid.
struct JsonEditorValue {
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;

    bool isCollapsed() const { return selectionStart == selectionEnd; }
    bool operator==(const JsonEditorValue&) const = default;
};

class ApiDocsJsonEditorFormatter {
public:
    enum class Action { none, stepOver, pair };

    // What typing `typed` at a collapsed caret does when `atCaret` follows it (a null QChar at
    // the end of the text).
    static Action actionForTyping(QChar typed, QChar atCaret);
    // The closer of an opener, or a null QChar.
    static QChar closerOf(QChar opener);

    // The text the edit inserted at a collapsed caret, when the edit is such an insertion.
    static std::optional<QString> extractInsertedText(const JsonEditorValue& before,
                                                      const JsonEditorValue& proposed);
    // The value to use instead of the proposed one.
    static JsonEditorValue formatEditUpdate(const JsonEditorValue& before, const JsonEditorValue& proposed);
};

} // namespace velmora
