/*
 * Gives icons as small constant values that can be copied and compared freely. A value holds just
 * a character code; colour, size and pixel ratio come in with each drawing call, so one constant
 * serves every theme and scale. Views pass the constants below to widgets, which call paint while
 * painting themselves, or take a pixmap or QIcon where Qt wants an image. Those images are fixed
 * once made: after a theme change they must be made again.
 */
#pragma once
// Icons of the program: glyphs of the Material Icons font (Debian fonts-material-design-icons-
// iconfont), drawn in whatever colour and size the view asks for, so they follow the theme.

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace velmora {

class AppIcon {
public:
    // The default value is the null icon, which lets an options struct leave its icon out.
    constexpr AppIcon() = default;
    constexpr explicit AppIcon(char16_t codepoint) : m_codepoint(codepoint) {}

    bool isNull() const { return m_codepoint == 0; }
    char16_t codepoint() const { return m_codepoint; }
    // Only the code counts, so two constants with the same code are equal whatever their names.
    bool operator==(const AppIcon& other) const { return m_codepoint == other.m_codepoint; }

    // A null icon draws nothing. The painter gets its font and pen back afterwards.
    void paint(QPainter& painter, const QRectF& rect, const QColor& color) const;
    QPixmap pixmap(int size, const QColor& color, qreal devicePixelRatio = 1.0) const;
    // Holds images at ratios 1 and 2. Without a valid disabledColor no disabled images are added,
    // and QIcon derives that look from the normal ones.
    QIcon icon(int size, const QColor& color, const QColor& disabledColor = QColor()) const;

    // Must match the family name of an installed font; otherwise Qt substitutes another one, which
    // may have no glyph for these codes.
    static QString fontFamily() { return QStringLiteral("Material Icons"); }

private:
    // One UTF-16 unit, which paint turns into a single QChar, so a glyph above 0xFFFF can't be
    // held. The braces in the constants below make such a value a compile error instead of cutting
    // it short.
    char16_t m_codepoint = 0;
};

// The icons the kit and its users draw; add a glyph here when a view needs a new one.
namespace AppIcons {
inline constexpr AppIcon add{0xe145};
inline constexpr AppIcon api{0xf1b7};
inline constexpr AppIcon check{0xe5ca};
inline constexpr AppIcon checkCircle{0xe86c};
inline constexpr AppIcon close{0xe5cd};
inline constexpr AppIcon cloud{0xe2bd};
inline constexpr AppIcon code{0xe86f};
inline constexpr AppIcon copy{0xe14d};
inline constexpr AppIcon darkMode{0xe51c};
inline constexpr AppIcon dataObject{0xead3};
inline constexpr AppIcon deleteOutline{0xe92e};
inline constexpr AppIcon description{0xe873};
inline constexpr AppIcon dns{0xe875};
inline constexpr AppIcon download{0xf090};
inline constexpr AppIcon edit{0xe3c9};
inline constexpr AppIcon error{0xe000};
inline constexpr AppIcon errorOutline{0xe001};
inline constexpr AppIcon folder{0xe2c7};
inline constexpr AppIcon http{0xe902};
inline constexpr AppIcon inbox{0xe156};
inline constexpr AppIcon info{0xe88e};
inline constexpr AppIcon infoOutline{0xe88f};
inline constexpr AppIcon label{0xe892};
inline constexpr AppIcon lightMode{0xe518};
inline constexpr AppIcon list{0xe896};
inline constexpr AppIcon moreVert{0xe5d4};
inline constexpr AppIcon refresh{0xe5d5};
inline constexpr AppIcon search{0xe8b6};
inline constexpr AppIcon settings{0xe8b8};
inline constexpr AppIcon sync{0xe627};
inline constexpr AppIcon tune{0xe429};
inline constexpr AppIcon upload{0xf09b};
inline constexpr AppIcon warning{0xe002};
inline constexpr AppIcon warningAmber{0xf083};
// The alphabetical order starts afresh here and breaks again further down, so look through the
// whole list before adding a glyph: folder stands above, folderOpen below.
inline constexpr AppIcon arrowDownward{0xe5db};
inline constexpr AppIcon arrowUpward{0xe5d8};
inline constexpr AppIcon chevronRight{0xe5cc};
inline constexpr AppIcon devices{0xe1b1};
inline constexpr AppIcon expandMore{0xe5cf};
inline constexpr AppIcon filterList{0xe152};
inline constexpr AppIcon folderOpen{0xe2c8};
inline constexpr AppIcon helpOutline{0xe8fd};
inline constexpr AppIcon key{0xe73c};
inline constexpr AppIcon link{0xe157};
inline constexpr AppIcon lock{0xe897};
inline constexpr AppIcon logout{0xe9ba};
inline constexpr AppIcon monitorHeart{0xeaa2};
inline constexpr AppIcon openInFull{0xf1ce};
inline constexpr AppIcon person{0xe7fd};
inline constexpr AppIcon playArrow{0xe037};
inline constexpr AppIcon pushPin{0xf10d};
inline constexpr AppIcon schedule{0xe8b5};
inline constexpr AppIcon stop{0xe047};
inline constexpr AppIcon storage{0xe1db};
inline constexpr AppIcon visibility{0xe8f4};
inline constexpr AppIcon visibilityOff{0xe8f5};
inline constexpr AppIcon bolt{0xea0b};
inline constexpr AppIcon chatBubbleOutline{0xe0cb};
inline constexpr AppIcon copyAll{0xe2ec};
inline constexpr AppIcon group{0xe7ef};
inline constexpr AppIcon keyboardArrowDown{0xe313};
inline constexpr AppIcon manageSearch{0xf02f};
inline constexpr AppIcon openInBrowser{0xe89d};
inline constexpr AppIcon radioButtonUnchecked{0xe836};
inline constexpr AppIcon systemUpdate{0xe62a};
inline constexpr AppIcon terminal{0xeb8e};
inline constexpr AppIcon arrowBack{0xe5c4};
inline constexpr AppIcon cloudDone{0xe2bf};
inline constexpr AppIcon cloudDownload{0xe2c0};
inline constexpr AppIcon menu{0xe5d2};
inline constexpr AppIcon pauseCircle{0xe035};
inline constexpr AppIcon send{0xe163};
inline constexpr AppIcon personRemove{0xef66};
inline constexpr AppIcon autoAwesome{0xe65f};
inline constexpr AppIcon dataArray{0xead1};
inline constexpr AppIcon expandLess{0xe5ce};
inline constexpr AppIcon hub{0xe9f4};
inline constexpr AppIcon menuBook{0xea19};
inline constexpr AppIcon moreHoriz{0xe5d3};
inline constexpr AppIcon notes{0xe26c};
inline constexpr AppIcon attachFile{0xe226};
inline constexpr AppIcon selectAll{0xe162};
} // namespace AppIcons

} // namespace velmora
