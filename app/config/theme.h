#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;
class QWidget;

// The program's look in one place: brand colours, radii, type sizes, the
// light palette and the application style sheet. Sizes are in device-
// independent pixels ("points"); fonts are sized in pixels so that a
// 13-point label is 13 pixels high at scale 1.
namespace Theme {

// Brand and message colours.
inline constexpr QRgb kPrimary = 0xFF4A90D9;      // brand blue, the accent of the program
inline constexpr QRgb kPrimaryDark = 0xFF357ABD;  // pressed / gradient middle
inline constexpr QRgb kPrimaryDeep = 0xFF2C5F8E;  // gradient end
inline constexpr QRgb kPrimaryPale = 0xFFE8F1FB;  // pale-blue badges and circles
inline constexpr QRgb kError = 0xFFE53935;        // failures, destructive actions
inline constexpr QRgb kSuccess = 0xFF6ECB62;      // successes
inline constexpr QRgb kWarning = 0xFFF57C00;      // offline banner text and icon
inline constexpr QRgb kWarningPale = 0xFFFFF3E0;  // offline banner background
inline constexpr QRgb kAmberPale = 0xFFFFF8E1;    // debug notes
inline constexpr QRgb kAmberBorder = 0xFFFFE082;
inline constexpr QRgb kToastDark = 0xFF323232;    // default toast bar

// Neutrals.
inline constexpr QRgb kText = 0xFF1F2329;         // near-black titles
inline constexpr QRgb kTextSecondary = 0xFF5F6670;
inline constexpr QRgb kTextMuted = 0xFF8A9099;    // captions, unselected tabs
inline constexpr QRgb kTextDisabled = 0xFFB0B5BC; // unavailable actions
inline constexpr QRgb kBorder = 0xFFECECE6;       // card borders
inline constexpr QRgb kFieldBorder = 0xFFDDE1E6;
inline constexpr QRgb kFieldFill = 0xFFF6F7F9;
inline constexpr QRgb kDivider = 0xFFE6E8EB;
inline constexpr QRgb kPageBackground = 0xFFF5F7FA;
inline constexpr QRgb kSurface = 0xFFFFFFFF;
inline constexpr QRgb kScrim = 0x66000000;        // behind dialogs and sheets
inline constexpr QRgb kTextStrong = 0xFF42484F;   // chip labels
inline constexpr QRgb kRowHover = 0xFFF7F9FC;     // a painted row under the mouse
inline constexpr QRgb kRowSeparator = 0xFFF0F1F3; // the rule under a painted row
inline constexpr QRgb kChevron = 0xFFC0C4CA;      // trailing arrows, disabled drop-down arrows
inline constexpr QRgb kHoverFill = 0xFFF2F4F7;    // the pill of a hovered destination
inline constexpr QRgb kTrackFill = 0xFFF0F2F5;    // the track of a segmented selector
inline constexpr QRgb kMarkOffBorder = 0xFFD5D8DD; // a checkbox that cannot be ticked
inline constexpr QRgb kMarkOffFill = 0xFFF1F2F4;
inline constexpr QRgb kMutedFill = 0xFFE9EBEE;    // the disc of an unavailable row
inline constexpr QRgb kBadgeFill = 0xFFEDEFF2;    // grey badges ("已导入")
inline constexpr QRgb kWarningBorder = 0xFFFFE0B2; // under the offline banner
inline constexpr QRgb kIndigo = 0xFF5C6BC0;       // groups and relation types of the user's own
inline constexpr QRgb kAmber = 0xFFFFB74D;
inline constexpr QRgb kAmberDeep = 0xFFF57F17;
inline constexpr QRgb kCoral = 0xFFFF6B6B;

// Radii.
inline constexpr int kCardRadius = 14;            // cards of the theme
inline constexpr int kAppCardRadius = 12;         // AppCard
inline constexpr int kFieldRadius = 12;           // text fields
inline constexpr int kButtonRadius = 10;
inline constexpr int kDialogRadius = 20;
inline constexpr int kSheetRadius = 20;

// Type sizes (pixels).
inline constexpr int kFontBody = 14;
inline constexpr int kFontSmall = 12;
inline constexpr int kFontCaption = 13;
inline constexpr int kFontSubtitle = 15;
inline constexpr int kFontTitle = 16;
inline constexpr int kFontHeadline = 18;
inline constexpr int kFontDisplay = 22;

// The UI font family: Noto Sans CJK for Chinese text.
QString fontFamily();
// The UI font at `pixelSize` with `weight`.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
// `base` at `pixelSize` and `weight`, keeping its family.
QFont withSize(QFont base, int pixelSize, QFont::Weight weight = QFont::Normal);

// The light palette derived from the brand blue.
QPalette lightPalette();
// The application style sheet: filled rounded fields, flat buttons by role.
// Buttons pick their look with the dynamic property "variant":
//   "primary" (blue filled), "danger" (red filled), "text" (blue text),
//   "outline" (bordered) and none (the plain light button).
QString styleSheet();

// Applies font, palette and style sheet to the application.
void apply(QApplication &app);

// Sets the "variant" property of a button (see styleSheet) and repolishes it.
void setVariant(QWidget *widget, const char *variant);

// What a piece of text is for; its colour follows from the role.
enum class TextRole {
    Primary,   // titles and body text
    Secondary, // field captions, secondary lines
    Muted,     // hints, captions, empty-state lines
    Disabled,  // unavailable actions
    Accent,    // links and active items
    Error,     // failures, destructive amounts
    Success,   // successes, income amounts
    Warning,
};
QColor textColor(TextRole role);
// Colours the text of `widget` (a label or button) by role. This goes through
// the widget's palette, so the application style sheet and the disabled
// state keep working; no per-widget style sheet is set.
void setTextRole(QWidget *widget, TextRole role);
// Colours the text of `widget` with a colour that comes from data (a
// relation type, a task status), through the palette as setTextRole.
void setTextColor(QWidget *widget, const QColor &color);

// `color` with alpha `opacity` (0..1).
QColor withOpacity(QRgb color, double opacity);

} // namespace Theme
