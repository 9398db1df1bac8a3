/*
 * Turns the colour, radius and size constants of the header into a font, a palette and a style
 * sheet, which apply() installs on the application. Widgets then depart from that common look in
 * two ways: setVariant() changes which style sheet rules match a button, and setTextRole() or
 * setTextColor() changes the widget's own palette. The font family is chosen once and shared by
 * the fonts that font() builds, so the application object must exist before the first of these
 * calls.
 */
#include "config/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStyle>
#include <QWidget>

namespace Theme {

namespace {

// Drops the alpha byte, since HexRgb writes only red, green and blue: kPrimary, 0xFF4A90D9,
// becomes "#4a90d9". A translucent constant such as kScrim would come out opaque.
QString hex(QRgb rgb)
{
    return QColor::fromRgba(rgb).name(QColor::HexRgb);
}

} // namespace

QString fontFamily()
{
    // The lambda runs on the first call only and its result stays for the run, so fonts installed
    // later are not noticed.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        // The order is the preference: the first name that is installed wins, even when several
        // are.
        for (const char *name : {"Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC",
                                 "WenQuanYi Micro Hei"}) {
            const QString candidate = QString::fromLatin1(name);
            if (families.contains(candidate))
                return candidate;
        }
        // With none of them installed, this takes the family the application font has at the
        // moment of the first call.
        return QApplication::font().family();
    }();
    return family;
}

QFont font(int pixelSize, QFont::Weight weight)
{
    QFont f(fontFamily());
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// `base` arrives as a copy, so the caller's font is untouched, and attributes other than size and
// weight, such as italics, carry over.
QFont withSize(QFont base, int pixelSize, QFont::Weight weight)
{
    base.setPixelSize(pixelSize);
    base.setWeight(weight);
    return base;
}

QColor withOpacity(QRgb color, double opacity)
{
    QColor c = QColor::fromRgba(color);
    // The opacity replaces the colour's own alpha and is not multiplied with it: kScrim (alpha
    // 0x66, or 0.4) at opacity 0.5 gives 0.5, not 0.2.
    c.setAlphaF(float(opacity));
    return c;
}

QPalette lightPalette()
{
    QPalette p;
    const QColor text = QColor::fromRgba(kText);
    const QColor muted = QColor::fromRgba(kTextMuted);
    p.setColor(QPalette::Window, QColor::fromRgba(kPageBackground));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor::fromRgba(kSurface));
    p.setColor(QPalette::AlternateBase, QColor::fromRgba(kFieldFill));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Button, QColor::fromRgba(kSurface));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor::fromRgba(kPrimary));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor::fromRgba(kPrimary));
    p.setColor(QPalette::ToolTipBase, QColor::fromRgba(kToastDark));
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, QColor::fromRgba(kDivider));
    p.setColor(QPalette::Mid, QColor::fromRgba(kFieldBorder));
    p.setColor(QPalette::Dark, muted);
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, 60));
    // A setColor() without a group, as used above, writes the active, inactive and disabled groups
    // alike. These disabled colours must therefore come last, or the normal text colour would
    // overwrite them.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor::fromRgba(kTextDisabled));
    return p;
}

QString styleSheet()
{
    const QString primary = hex(kPrimary);
    const QString primaryDark = hex(kPrimaryDark);
    const QString error = hex(kError);
    // Where two rules have equal specificity, the later one wins. An attribute selector and a
    // pseudo-state count the same, so rule order matters: an outline button gets its 2px focus
    // border only because QPushButton:focus stands after the [variant="outline"] rule. The first
    // arg() call fills %1 to %9 in a single pass, and the second fills the lowest marker left,
    // %10. Markers are matched by rank, so removing the last use of one number from the text would
    // shift the values of the higher ones; change the text and the argument lists together.
    return QStringLiteral(R"(
QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit, QComboBox {
    background: %1;
    border: 1px solid %2;
    border-radius: %3px;
    padding: 8px 12px;
    color: %4;
    selection-background-color: %5;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,
QDateEdit:focus, QTimeEdit:focus, QComboBox:focus {
    border: 1.5px solid %5;
    background: #FFFFFF;
}
QLineEdit[invalid="true"] { border: 1.5px solid %6; }
QLineEdit:disabled { color: #A0A6AE; }

QPushButton {
    background: #FFFFFF;
    color: %4;
    border: 1px solid %2;
    border-radius: %7px;
    padding: 0px 16px;
    min-height: 36px;
}
QPushButton:hover { background: #F3F5F8; }
QPushButton:pressed { background: #E9EDF2; }
QPushButton:disabled { color: #B0B5BC; background: #F3F4F6; border-color: #ECEEF1; }

QPushButton[variant="primary"] {
    background: %5; color: #FFFFFF; border: none; font-weight: 600;
}
QPushButton[variant="primary"]:hover { background: #5A9BE0; }
QPushButton[variant="primary"]:pressed { background: %8; }
QPushButton[variant="primary"]:disabled { background: #A9C8EC; color: #F4F8FD; }

QPushButton[variant="danger"] {
    background: %6; color: #FFFFFF; border: none; font-weight: 600;
}
QPushButton[variant="danger"]:hover { background: #EC514D; }
QPushButton[variant="danger"]:pressed { background: #C62828; }

QPushButton[variant="text"] {
    background: transparent; color: %5; border: none; padding: 0px 8px; min-height: 28px;
}
QPushButton[variant="text"]:hover { color: %8; background: rgba(74, 144, 217, 0.08); }
QPushButton[variant="text"]:disabled { color: #B0B5BC; background: transparent; }

QPushButton[variant="outline"] {
    background: transparent; color: %5; border: 1px solid %5;
}
QPushButton[variant="outline"]:hover { background: rgba(74, 144, 217, 0.08); }
QPushButton[variant="outline"]:disabled { color: %10; border: 1px solid %2; background: transparent; }

QPushButton:focus { border: 2px solid %5; }
QPushButton[variant="primary"]:focus, QPushButton[variant="danger"]:focus { border: 2px solid %8; }
QPushButton[variant="text"]:focus { border: 2px solid %5; }
QToolButton:focus { border: 2px solid %5; border-radius: 8px; }
QCheckBox:focus { color: %5; }
QListView:focus { outline: none; }

QCheckBox { spacing: 6px; color: %9; }
QCheckBox::indicator {
    width: 16px; height: 16px; border-radius: 4px;
    border: 1.5px solid #B6BCC4; background: #FFFFFF;
}
QCheckBox::indicator:checked { background: %5; border-color: %5; image: url(:/images/check-white.svg); }

QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }
QScrollBar::handle:vertical { background: rgba(0, 0, 0, 0.18); border-radius: 3px; min-height: 32px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }
QScrollBar:horizontal { background: transparent; height: 8px; margin: 2px; }
QScrollBar::handle:horizontal { background: rgba(0, 0, 0, 0.18); border-radius: 3px; min-width: 32px; }
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }

QToolTip { background: #323232; color: #FFFFFF; border: none; padding: 6px 8px; border-radius: 6px; }
)")
        .arg(hex(kFieldFill), hex(kFieldBorder), QString::number(kFieldRadius), hex(kText), primary,
             error, QString::number(kButtonRadius), primaryDark, hex(kTextSecondary))
        .arg(hex(kTextDisabled));
}

void apply(QApplication &app)
{
    // font() picks the family before setFont() below replaces the application font, so if this is
    // the first use, the fallback family is the one in place before theming.
    QFont base = font(kFontBody);
    base.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(base);
    QApplication::setPalette(lightPalette());
    app.setStyleSheet(styleSheet());
}

void setVariant(QWidget *widget, const char *variant)
{
    // Qt does not match the [variant="..."] selectors again when a dynamic property changes, so
    // without the unpolish and polish below the button would keep its former look. A name that no
    // rule mentions gives the plain button.
    widget->setProperty("variant", QString::fromLatin1(variant));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

QColor textColor(TextRole role)
{
    // There is no default case, so compilers can warn when a new role is left out. The return
    // after the switch serves values outside the enumeration.
    switch (role) {
    case TextRole::Primary: return QColor::fromRgba(kText);
    case TextRole::Secondary: return QColor::fromRgba(kTextSecondary);
    case TextRole::Muted: return QColor::fromRgba(kTextMuted);
    case TextRole::Disabled: return QColor::fromRgba(kTextDisabled);
    case TextRole::Accent: return QColor::fromRgba(kPrimary);
    case TextRole::Error: return QColor::fromRgba(kError);
    case TextRole::Success: return QColor::fromRgba(kSuccess);
    case TextRole::Warning: return QColor::fromRgba(kWarning);
    }
    return QColor::fromRgba(kText);
}

// The role is resolved to a colour here and not stored on the widget, so a later call simply
// replaces the colour.
void setTextRole(QWidget *widget, TextRole role)
{
    setTextColor(widget, textColor(role));
}

void setTextColor(QWidget *widget, const QColor &color)
{
    // Starts from the widget's current palette, so its other roles stay as they are.
    QPalette p = widget->palette();
    // The disabled group is left out on purpose: a disabled widget keeps its grey text instead of
    // the given colour.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, color);
        p.setColor(group, QPalette::Text, color);
        p.setColor(group, QPalette::ButtonText, color);
    }
    widget->setPalette(p);
}

} // namespace Theme
