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
inline constexpr QRgb kBorder = 0xFFECECE6;       // card borders
inline constexpr QRgb kFieldBorder = 0xFFDDE1E6;
inline constexpr QRgb kFieldFill = 0xFFF6F7F9;
inline constexpr QRgb kDivider = 0xFFE6E8EB;
inline constexpr QRgb kPageBackground = 0xFFF5F7FA;
inline constexpr QRgb kSurface = 0xFFFFFFFF;
inline constexpr QRgb kScrim = 0x66000000;        // behind dialogs and sheets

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

// `color` with alpha `opacity` (0..1).
QColor withOpacity(QRgb color, double opacity);

} // namespace Theme
