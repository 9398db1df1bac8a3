/*
 * Builds a row from an icon and a stretching label, turning the plain text into rich text so that
 * a line height can be applied.
 */
#include "controls/info_row.h"

#include "config/theme.h"
#include "controls/icon_label.h"

#include <QHBoxLayout>
#include <QLabel>

InfoRow::InfoRow(const QString &icon, const QString &text, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("infoRow"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    auto *glyph = new IconLabel(icon, QColor::fromRgba(Theme::kTextMuted), 15);
    // Keeps the icon beside the first line when the text wraps.
    layout->addWidget(glyph, 0, Qt::AlignTop);
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("infoText"));
    label->setTextFormat(Qt::RichText);
    // Escaping must come before the newline replacement, or the inserted break tags would be
    // escaped too and show as text.
    label->setText(QStringLiteral("<div style=\"line-height:135%;\">%1</div>")
                       .arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    label->setWordWrap(true);
    label->setFont(Theme::font(13));
    Theme::setTextRole(label, Theme::TextRole::Primary);
    layout->addWidget(label, 1);
}
