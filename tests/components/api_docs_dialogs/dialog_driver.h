#pragma once
// Driving the documentation builder's editing dialogs in tests: the open form, its controls found
// by their accessible names, a user's picks and clicks, and the flow's outcome.

#include "components/api_docs_dialogs/api_docs_dialog_controls.h"
#include "components/api_docs_dialogs/api_docs_field_dialogs.h"
#include "support/event_loop.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_form_dialog.h"
#include "widgets/app_switch.h"
#include "widgets/app_text_field.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velmora::test {

inline AppFormDialog* topForm(OverlayWindow& w) {
    ModalLayer* layer = w.host.topLayer();
    return layer ? qobject_cast<AppFormDialog*>(layer->card()) : nullptr;
}

inline int openDialogs(OverlayWindow& w) {
    return static_cast<int>(w.host.openLayers().size());
}

inline AppTextField* textField(QWidget* form, const QString& label) {
    for (AppTextField* field : form->findChildren<AppTextField*>()) {
        if (field->input()->accessibleName() == label) {
            return field;
        }
    }
    return nullptr;
}

inline ApiDocsChoiceField* choice(QWidget* form, const QString& label) {
    for (ApiDocsChoiceField* field : form->findChildren<ApiDocsChoiceField*>()) {
        if (field->comboBox()->accessibleName() == label) {
            return field;
        }
    }
    return nullptr;
}

inline AppSwitch* toggle(QWidget* form, const QString& title) {
    for (AppSwitch* s : form->findChildren<AppSwitch*>()) {
        if (s->accessibleName() == title) {
            return s;
        }
    }
    return nullptr;
}

// Whether the control is shown inside its dialog (the dialog itself may be covered).
inline bool shown(const QWidget* w, const QWidget* form) {
    return w && w->isVisibleTo(form);
}

// Replaces the field's text as a paste over a select-all would (keyClicks knows only ASCII).
inline void type(AppTextField* field, const QString& text) {
    ASSERT_TRUE(field);
    if (field->edit()) {
        field->edit()->selectAll();
        field->edit()->insert(text);
    } else {
        field->plainEdit()->selectAll();
        field->plainEdit()->insertPlainText(text);
    }
}

// A user's pick of the value in the drop-down.
inline void pick(ApiDocsChoiceField* field, const QString& value) {
    ASSERT_TRUE(field);
    const int index = field->comboBox()->findData(value);
    ASSERT_GE(index, 0) << value.toStdString();
    field->comboBox()->setCurrentIndex(index);
    emit field->comboBox()->activated(index);
}

inline void submit(OverlayWindow& w) {
    AppFormDialog* form = topForm(w);
    ASSERT_TRUE(form);
    form->submitButton()->click();
    QCoreApplication::processEvents();
}

// The three ways to cancel a dialog.
enum class Cancel { button, escape, outside };

inline void cancel(OverlayWindow& w, Cancel how) {
    AppFormDialog* form = topForm(w);
    ASSERT_TRUE(form);
    switch (how) {
    case Cancel::button:
        form->cancelButton()->click();
        break;
    case Cancel::escape:
        QTest::keyClick(form->focusWidget() ? form->focusWidget() : form, Qt::Key_Escape);
        break;
    case Cancel::outside:
        QTest::mouseClick(w.host.topLayer(), Qt::LeftButton, {}, QPoint(4, 4));
        break;
    }
}

// Ends what a test left open, so that every flow runs to its end before the window goes.
template <typename T> void closeAll(OverlayWindow& w, const std::shared_ptr<Flow<T>>& flow) {
    w.host.closeAllLayers();
    waitUntil([&] { return flow->done; }, std::chrono::milliseconds(3000));
}

template <typename T> bool finished(const std::shared_ptr<Flow<T>>& flow) {
    return waitUntil([&] { return flow->done; }, std::chrono::milliseconds(3000));
}

// Collects the texts a dialog reports through its validation-message function.
struct Messages {
    std::shared_ptr<std::vector<QString>> texts = std::make_shared<std::vector<QString>>();
    ApiDocsRequiredFieldMessage function() const {
        return [texts = texts](const QString& text) { texts->push_back(text); };
    }
    QString last() const { return texts->empty() ? QString() : texts->back(); }
};

// An id maker that counts its calls.
struct Ids {
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    ApiDocsIdMaker function() const {
        return [calls = calls](const QString& prefix) {
            return QStringLiteral("%1_%2").arg(++*calls).arg(prefix);
        };
    }
};

// The button of the top dialog with that object name (a visible one).
inline QPushButton* button(OverlayWindow& w, const char* objectName) {
    AppFormDialog* form = topForm(w);
    for (QPushButton* b :
         form ? form->findChildren<QPushButton*>(QLatin1String(objectName)) : QList<QPushButton*>()) {
        if (b->isVisibleTo(form)) {
            return b;
        }
    }
    return nullptr;
}

// Clicks the control and waits for the dialog it opens over the present one.
inline bool openOver(OverlayWindow& w, QAbstractButton* control) {
    const int before = openDialogs(w);
    if (!control) {
        return false;
    }
    control->click();
    return waitUntil([&] { return openDialogs(w) == before + 1 && topForm(w); });
}

// Submits the top dialog and waits until it is gone.
inline bool submitNested(OverlayWindow& w) {
    const int before = openDialogs(w);
    submit(w);
    return waitUntil([&] { return openDialogs(w) == before - 1; });
}

// Adds a dictionary value through the dictionary value dialog opened over the top dialog.
inline void addDictionaryValue(OverlayWindow& w, const QString& value, const QString& meaning) {
    ASSERT_TRUE(openOver(w, button(w, "addDictionaryValue")));
    type(textField(topForm(w), QStringLiteral("Значение")), value);
    type(textField(topForm(w), QStringLiteral("Расшифровка")), meaning);
    ASSERT_TRUE(submitNested(w));
}

// The tools the builder hands the field dialogs, with the real dictionary value dialog.
inline ApiDocsFieldDialogTools fieldTools(OverlayWindow& w, const Messages& messages, const Ids& ids) {
    return {.nextId = ids.function(),
            .openDictionaryValue = apiDocsDictionaryValueOpener(w.host.page(), messages.function()),
            .showValidationMessage = messages.function()};
}

} // namespace velmora::test
