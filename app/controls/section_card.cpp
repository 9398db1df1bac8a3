/*
 * Builds the card once, in the constructor, by stacking a header row and the content in the column
 * of its AppCard base.
 */
#include "controls/section_card.h"

#include "config/theme.h"
#include "controls/icon_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// The base gets no content, because the header has to enter column() first; a null `content`
// leaves a card with the header alone.
SectionCard::SectionCard(const QString &icon, const QString &title, QWidget *content,
                         QWidget *trailing, QWidget *parent)
    : AppCard(nullptr, parent)
{
    setObjectName(QStringLiteral("sectionCard"));
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new IconLabel(icon, QColor::fromRgba(Theme::kPrimary), 18));
    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    heading->setFont(Theme::font(Theme::kFontSubtitle, QFont::Bold));
    Theme::setTextRole(heading, Theme::TextRole::Primary);
    // The stretch gives the heading the spare width, which pushes `trailing` to the right end.
    header->addWidget(heading, 1);
    if (trailing)
        header->addWidget(trailing);
    column()->addLayout(header);
    if (content)
        column()->addWidget(content);
}
