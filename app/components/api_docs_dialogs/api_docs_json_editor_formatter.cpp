/*
 * Compares a text before and after an edit and returns the value the editor should hold.
 * formatEditUpdate is the way in: extractInsertedText isolates what was inserted, actionForTyping
 * picks an action from that character and the one after the caret, and closerOf supplies the
 * partner. No state is kept between calls, and an edit that is not typing comes back unchanged.
 */
#include "components/api_docs_dialogs/api_docs_json_editor_formatter.h"

#include <QStringView>

namespace velmora {

QChar ApiDocsJsonEditorFormatter::closerOf(QChar opener) {
    switch (opener.unicode()) {
    case u'{':
        return u'}';
    case u'[':
        return u']';
    case u'(':
        return u')';
    case u'"':
        return u'"';
    default:
        return {};
    }
}

namespace {

bool isCloser(QChar c) {
    return c == u'}' || c == u']' || c == u')' || c == u'"';
}

} // namespace

// The closer test comes first because a quote is both opener and closer: before another quote it
// steps over, elsewhere it makes a pair.
ApiDocsJsonEditorFormatter::Action ApiDocsJsonEditorFormatter::actionForTyping(QChar typed, QChar atCaret) {
    if (isCloser(typed) && atCaret == typed) {
        return Action::stepOver;
    }
    return closerOf(typed).isNull() ? Action::none : Action::pair;
}

std::optional<QString> ApiDocsJsonEditorFormatter::extractInsertedText(const JsonEditorValue& before,
                                                                       const JsonEditorValue& proposed) {
    const qsizetype difference = proposed.text.size() - before.text.size();
    const qsizetype start = before.selectionStart;
    // These bounds keep first() and sliced() below in range. For "ab" with the caret at 1 and
    // "a{b" proposed, the difference is 1, "a" and "b" match on both sides, and "{" is returned.
    if (difference <= 0 || start < 0 || !before.isCollapsed() || start > before.text.size() ||
        start + difference > proposed.text.size()) {
        return std::nullopt;
    }
    // Only an insertion at the caret that leaves the text around it alone.
    const QStringView old(before.text);
    const QStringView now(proposed.text);
    if (now.first(start) != old.first(start) || now.sliced(start + difference) != old.sliced(start)) {
        return std::nullopt;
    }
    return now.sliced(start, difference).toString();
}

JsonEditorValue ApiDocsJsonEditorFormatter::formatEditUpdate(const JsonEditorValue& before,
                                                             const JsonEditorValue& proposed) {
    if (before.selectionStart < 0 || before.selectionEnd < 0) {
        return proposed;
    }
    const std::optional<QString> inserted = extractInsertedText(before, proposed);
    // The size is in UTF-16 units, so a character stored as a surrogate pair passes through as
    // proposed.
    if (!inserted || inserted->size() != 1) {
        return proposed;
    }
    const QChar typed = inserted->front();
    const int caret = before.selectionStart;
    const QChar atCaret = caret < before.text.size() ? before.text.at(caret) : QChar();
    switch (actionForTyping(typed, atCaret)) {
    case Action::stepOver:
        // The old text is kept and the typed closer dropped: "{}" with the caret at 1 stays "{}"
        // with the caret at 2.
        return {before.text, caret + 1, caret + 1};
    case Action::pair: {
        QString text = before.text;
        text.insert(caret, QString(typed) + closerOf(typed));
        return {std::move(text), caret + 1, caret + 1};
    }
    case Action::none:
        break;
    }
    return proposed;
}

} // namespace velmora
