#pragma once
// The pills of the runner's dialogs: a chip that is pressed to select it (tabs, source or
// preview), and a read-only chip with an optional icon in a colour on a faint tint of it.

#include "widgets/app_icon.h"

#include <QAbstractButton>

#include <functional>

namespace velmora {

// A tab-like chip: the selected one has the soft accent fill, an accent border and accent text.
class SelectChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit SelectChip(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class InfoChip : public QWidget {
    Q_OBJECT
public:
    struct Style {
        std::function<QColor()> color; // text and icon; with tinted, also the border and tint
        bool tinted = false;           // a faint tint of the colour and a border of it
        bool code = false;             // the code font at 11.5, else semi-bold at 12
    };
    InfoChip(const QString& text, AppIcon icon, Style style, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont chipFont() const;

    QString m_text;
    AppIcon m_icon;
    Style m_style;
};

// An icon in a theme colour that follows theme changes.
class IconMark : public QWidget {
    Q_OBJECT
public:
    IconMark(AppIcon icon, int size, std::function<QColor()> color, QWidget* parent = nullptr);
    void setIcon(AppIcon icon, std::function<QColor()> color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon m_icon;
    std::function<QColor()> m_color;
};

} // namespace velmora
