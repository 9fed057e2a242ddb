#pragma once
// Toasts: short outcome messages in a stack at the top right of the window, newest on top, at
// most four, each gone after its time. The window's overlay host holds the list; callers only
// call ToastWidget::show.

#include "models/notice_kind.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>

class QWidget;

namespace velmora {

enum class ToastType { success, error, warning, info };

// How long a toast stays: its time, or until the user closes it (what was not saved must not
// vanish before it is read).
enum class ToastStay { timed, untilClosed };

inline ToastType toastTypeOf(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::success:
        return ToastType::success;
    case NoticeKind::warning:
        return ToastType::warning;
    case NoticeKind::error:
        break;
    }
    return ToastType::error;
}

struct ToastData {
    int id = 0;
    QString message;
    ToastType type = ToastType::info;
    ToastStay stay = ToastStay::timed;

    std::chrono::milliseconds duration() const {
        return std::chrono::milliseconds(type == ToastType::error ? 5000 : 3400);
    }
};

class ToastCenter : public QObject {
    Q_OBJECT
public:
    static constexpr int maxToasts = 4;

    explicit ToastCenter(QObject* parent = nullptr) : QObject(parent) {}

    // A blank text is dropped and uses no id; the text itself is kept as given. Past the most
    // toasts, the oldest timed one goes first.
    void show(const QString& message, ToastType type, ToastStay stay = ToastStay::timed);
    void dismiss(int id);
    // Newest first.
    const QList<ToastData>& toasts() const { return m_toasts; }

signals:
    void changed();

private:
    QList<ToastData> m_toasts;
    int m_nextId = 0;
};

struct ToastWidget {
    // Shows the toast in the window of the calling view; does nothing when the view is gone (a
    // null context).
    static void show(const QWidget* context, const QString& message, ToastType type,
                     ToastStay stay = ToastStay::timed);
};

} // namespace velmora
