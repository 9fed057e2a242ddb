#pragma once
// An HTTP method badge: the method in upper case, bold, in the method's colour on a faint tint.
// The small form is as wide for every usual method, so list rows line up after it.

#include <QWidget>

class QPainter;

namespace velmora {

class AppMethodChip : public QWidget {
    Q_OBJECT
public:
    explicit AppMethodChip(const QString& method, bool large = false, QWidget* parent = nullptr);

    QString shownText() const { return m_method.toUpper(); }
    // GET success, POST accent, PUT and PATCH warning, DELETE danger, any other info.
    static QColor methodColor(const QString& method);
    QColor color() const { return methodColor(m_method); }
    // The chip's size and look, for a list that paints its rows itself.
    static QSize sizeFor(const QString& method, bool large = false);
    static void paint(QPainter& p, const QRect& rect, const QString& method, bool large = false);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QFont chipFont(bool large);

    QString m_method;
    bool m_large;
};

} // namespace velmora
