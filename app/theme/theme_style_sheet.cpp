/*
 * Turns a palette into style sheet text by filling a fixed template. buildStyleSheet() maps
 * placeholder names to values, which are colours written by cssColor() or font sizes from
 * AppFonts, and fill() puts them into the template. Template and map are tied by spelling alone: a
 * placeholder with no entry in the map stays in the text as written, and an entry that no rule
 * uses changes nothing. A new colour therefore needs both a map entry and a rule that names it.
 */
#include "theme/theme_style_sheet.h"

#include "theme/theme_fonts.h"

#include <QHash>

namespace velmora {

// Writes the channels as whole numbers from 0 to 255 and the alpha as a fraction with three
// decimals. An opaque colour of 31, 36, 48 becomes "rgba(31, 36, 48, 1.000)", and an alpha of 128
// out of 255 becomes 0.502.
QString cssColor(const QColor& color) {
    // Each arg() call fills the lowest marker still left, so the calls must stay in the order red,
    // green, blue, alpha. QString::number() writes a decimal point in any locale; a decimal comma
    // would read as one more argument of rgba().
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

namespace {

// Replaces each {name} of the template by its value.
QString fill(QString text, const QHash<QString, QString>& values) {
    // QHash gives its entries in no fixed order, so the result must not depend on which name is
    // replaced first. That holds as long as no value contains a placeholder itself, because a
    // value put in early is searched again for the names that follow.
    for (auto it = values.begin(); it != values.end(); ++it) {
        // The braces belong to the search text, so {panel} does not match the start of {panelAlt}.
        // The braces of the style rules are left alone because a space or a line break follows
        // them: "{ border: none; }" does not contain "{border}". Keep that space when adding
        // rules, and write placeholders without one.
        text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
    }
    return text;
}

// Focus borders take their width from the padding, so a control keeps its size: an input goes from
// 1px border and 13px padding to 2px and 12px, a filled button from no border and 14px 18px to 2px
// and 12px 16px. Change such pairs together. Between equally specific rules the later one wins, so
// order matters. The buttonStyle and error selectors match properties set on the widget; a value
// changed after styling shows once the widget is polished again. frameShape 4 and 5 are QFrame's
// horizontal and vertical lines.
const char* const sheet = R"css(
QToolTip { background-color: {tipBg}; color: {tipFg}; border: none; padding: 6px 10px;
  border-radius: 8px; font-size: {small}; }
QMenu { background-color: {panel}; color: {textPrimary}; border: 1px solid {border};
  border-radius: 12px; padding: 6px; }
QMenu::item { padding: 8px 16px 8px 10px; border-radius: 8px; background: transparent; }
QMenu::item:selected { background-color: {surfaceHover}; }
QMenu::item:disabled { color: {textMuted}; }
QMenu::icon { padding-left: 6px; }
QMenu::separator { height: 1px; background: {border}; margin: 4px 6px; }

QScrollBar:vertical { width: 8px; background: transparent; margin: 0; border: none; }
QScrollBar:horizontal { height: 8px; background: transparent; margin: 0; border: none; }
QScrollBar::handle:vertical { background: {outline}; border-radius: 4px; min-height: 24px; }
QScrollBar::handle:horizontal { background: {outline}; border-radius: 4px; min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QAbstractScrollArea { background: transparent; border: none; }
QAbstractScrollArea::corner { background: transparent; }

QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {
  background-color: {inputFill}; color: {textPrimary}; border: 1px solid {border};
  border-radius: 12px; padding: 13px; selection-background-color: {accent};
  selection-color: {onAccent}; }
QPlainTextEdit, QTextEdit { padding: 6px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,
QComboBox:focus { border: 2px solid {accent}; padding: 12px; }
QPlainTextEdit:focus, QTextEdit:focus { padding: 5px; }
QLineEdit[error="true"], QPlainTextEdit[error="true"], QTextEdit[error="true"] {
  border: 1px solid {danger}; }
QLineEdit[error="true"]:focus, QPlainTextEdit[error="true"]:focus, QTextEdit[error="true"]:focus {
  border: 2px solid {danger}; }
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QComboBox:disabled {
  color: {textMuted}; }
QComboBox { combobox-popup: 0; }
QComboBox::drop-down { border: none; width: 28px; }
QComboBox QAbstractItemView { background-color: {panel}; color: {textPrimary};
  border: 1px solid {border}; selection-background-color: {accentSoft};
  selection-color: {textPrimary}; outline: none; padding: 4px; }
QComboBox QAbstractItemView::item { min-height: 28px; padding: 0 8px; border-radius: 6px; }
QComboBox QAbstractItemView::item:selected {
  background-color: {accentTint}; color: {textPrimary}; }

QHeaderView { background: transparent; border: none; }
QHeaderView::section { background-color: {panelAlt}; color: {textSecondary}; border: none;
  border-bottom: 1px solid {border}; border-right: 1px solid {border}; padding: 6px 8px;
  font-size: {small}; }
QHeaderView::section:last { border-right: none; }
QFileDialog { background-color: {background}; color: {textPrimary}; }
QFileDialog QTreeView, QFileDialog QListView { background-color: {inputFill}; color: {textPrimary};
  border: 1px solid {border}; border-radius: 8px; selection-background-color: {accentSoft};
  selection-color: {textPrimary}; outline: none; }
QFileDialog QToolButton { background: transparent; color: {textPrimary};
  border: 1px solid transparent; border-radius: 8px; padding: 4px; }
QFileDialog QToolButton:hover { background-color: {surfaceHover}; }
QFileDialog QToolButton:pressed, QFileDialog QToolButton:checked { background-color: {panelAlt}; }
QFileDialog QToolButton:focus { border: 2px solid {accent}; padding: 3px; }
QFileDialog QSplitter::handle { background: transparent; width: 6px; }

QPushButton { background: transparent; color: {textPrimary}; border: 1px solid {outline};
  border-radius: 12px; padding: 11px 15px; font-size: {label}; font-weight: 600; }
QPushButton:hover { background-color: {surfaceHover}; }
QPushButton:pressed { background-color: {panelAlt}; }
QPushButton:disabled { color: {disabledText}; border-color: {border}; }
QPushButton[buttonStyle="filled"] { background-color: {accent}; color: {onAccent}; border: none;
  padding: 14px 18px; font-size: 14px; }
QPushButton[buttonStyle="text"] { background: transparent; border: none; padding: 8px 12px; }
QPushButton[buttonStyle="text"]:hover { background-color: {surfaceHover}; }
QPushButton[buttonStyle="primary"] { background-color: {accent}; color: {onAccent}; border: none;
  padding: 10px; min-width: 44px; font-size: 13px; border-radius: 8px; }
QPushButton[buttonStyle="secondary"] { background: transparent; color: {textPrimary};
  border: 1px solid {outline}; padding: 9px; min-width: 46px; font-size: 13px; border-radius: 8px; }
QPushButton[buttonStyle="ghost"] { background: transparent; color: {textPrimary}; border: none;
  padding: 8px 10px; font-size: 13px; border-radius: 8px; }
QPushButton[buttonStyle="secondary"]:hover, QPushButton[buttonStyle="ghost"]:hover {
  background-color: {surfaceHover}; }
QPushButton[buttonStyle="filled"]:hover, QPushButton[buttonStyle="primary"]:hover {
  background-color: {accentHover}; }
QPushButton[buttonStyle="filled"]:disabled, QPushButton[buttonStyle="primary"]:disabled {
  background-color: {accentDisabled}; color: {onAccentDisabled}; }
QPushButton[buttonStyle="text"]:disabled, QPushButton[buttonStyle="ghost"]:disabled {
  color: {disabledText}; }
QPushButton[buttonStyle="secondary"]:disabled { color: {disabledText}; border-color: {border}; }
QPushButton { outline: none; }
QPushButton:focus { border: 2px solid {accent}; padding: 10px 14px; }
QPushButton[buttonStyle="filled"]:focus { border: 2px solid {focusRing}; padding: 12px 16px; }
QPushButton[buttonStyle="text"]:focus { border: 2px solid {accent}; padding: 6px 10px; }
QPushButton[buttonStyle="primary"]:focus { border: 2px solid {focusRing}; padding: 8px; }
QPushButton[buttonStyle="secondary"]:focus { border: 2px solid {accent}; padding: 8px; }
QPushButton[buttonStyle="ghost"]:focus { border: 2px solid {accent}; padding: 6px 8px; }

QTabWidget::pane { border: none; background: transparent; padding-top: 12px; }
QTabBar { outline: none; background: transparent; }
QTabBar::tab { background-color: {panelAlt}; color: {textMuted}; border: 1px solid {border};
  border-left: none; padding: 8px 18px; font-size: {label}; font-weight: 600; }
QTabBar::tab:first { border-left: 1px solid {border}; border-top-left-radius: 14px;
  border-bottom-left-radius: 14px; }
QTabBar::tab:last { border-top-right-radius: 14px; border-bottom-right-radius: 14px; }
QTabBar::tab:only-one { border-radius: 14px; }
QTabBar::tab:selected { background-color: {panel}; color: {textPrimary}; }
QTabBar::tab:hover:!selected { color: {textPrimary}; }
QTabBar::tab:selected:focus { color: {accent}; }

QFrame[frameShape="4"] { border: none; background: {border}; max-height: 1px; min-height: 1px; }
QFrame[frameShape="5"] { border: none; background: {border}; max-width: 1px; min-width: 1px; }
QCheckBox, QRadioButton { spacing: 8px; }
QProgressBar { background: {panelAlt}; border: none; border-radius: 3px; height: 6px; text-align: center; }
QProgressBar::chunk { background: {accent}; border-radius: 3px; }
)css";

} // namespace

// Most values are palette colours passed through; the rest are derived here. The dark flag picks
// between variants and must belong to the given palette, since nothing checks that the two agree.
// The hover accent moves away from the background: lighter(110) makes it 10% brighter on dark,
// while darker(110) divides its brightness by 1.1 on light, so 200 becomes about 182.
QString buildStyleSheet(bool dark, const AppPalette& p) {
    // focusRing takes the text colour because filled and primary buttons are already painted in
    // the accent, where an accent border would not stand out. The other button styles have no
    // accent fill and use the accent itself for focus.
    const QHash<QString, QString> values{
        {QStringLiteral("textPrimary"), cssColor(p.textPrimary)},
        {QStringLiteral("textMuted"), cssColor(p.textMuted)},
        {QStringLiteral("textSecondary"), cssColor(p.textSecondary)},
        {QStringLiteral("panel"), cssColor(p.panel)},
        {QStringLiteral("background"), cssColor(p.background)},
        {QStringLiteral("panelAlt"), cssColor(p.panelAlt)},
        {QStringLiteral("surfaceHover"), cssColor(p.surfaceHover)},
        {QStringLiteral("border"), cssColor(p.border)},
        {QStringLiteral("outline"), cssColor(p.outline)},
        {QStringLiteral("accent"), cssColor(p.accent)},
        {QStringLiteral("accentSoft"), cssColor(p.accentSoft)},
        {QStringLiteral("accentTint"), cssColor(withAlpha(p.accent, dark ? 0.2 : 0.13))},
        {QStringLiteral("accentHover"), cssColor(dark ? p.accent.lighter(110) : p.accent.darker(110))},
        {QStringLiteral("accentDisabled"), cssColor(withAlpha(p.accent, 0.35))},
        {QStringLiteral("onAccent"), cssColor(p.onAccent)},
        {QStringLiteral("onAccentDisabled"), cssColor(withAlpha(p.onAccent, 0.7))},
        {QStringLiteral("danger"), cssColor(p.danger)},
        {QStringLiteral("focusRing"), cssColor(p.textPrimary)},
        {QStringLiteral("disabledText"), cssColor(withAlpha(p.textPrimary, 0.38))},
        {QStringLiteral("inputFill"), cssColor(dark ? p.panelAlt : p.panel)},
        {QStringLiteral("tipBg"), cssColor(dark ? p.textPrimary : QColor::fromRgba(0xFF1F2430))},
        {QStringLiteral("tipFg"), cssColor(dark ? p.background : QColor(Qt::white))},
        {QStringLiteral("small"), AppFonts::cssSize(12.5)},
        {QStringLiteral("label"), AppFonts::cssSize(13.5)},
    };
    // Nothing is cached: each call fills a new copy of the template, so a caller that needs the
    // text often should keep it, as AppTheme does.
    return fill(QString::fromUtf8(sheet), values);
}

} // namespace velmora
