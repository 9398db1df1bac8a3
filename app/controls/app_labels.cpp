/*
 * Makes two kinds of label that differ in font size, text role and wrapping; they have no parent,
 * so the layout they are added to must give them an owner.
 */
#include "controls/app_labels.h"

#include "config/theme.h"

#include <QLabel>

namespace AppLabels {

QLabel *caption(const QString &text, const QString &objectName)
{
    auto *l = new QLabel(text);
    if (!objectName.isEmpty())
        l->setObjectName(objectName);
    l->setWordWrap(true);
    l->setFont(Theme::font(Theme::kFontCaption));
    Theme::setTextRole(l, Theme::TextRole::Muted);
    return l;
}

QLabel *fieldCaption(const QString &text)
{
    auto *l = new QLabel(text);
    l->setFont(Theme::font(Theme::kFontSmall));
    Theme::setTextRole(l, Theme::TextRole::Secondary);
    return l;
}

} // namespace AppLabels
