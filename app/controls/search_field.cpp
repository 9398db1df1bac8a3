/*
 * Configures a QLineEdit once, in the constructor; editing, clearing and the change signals remain
 * those of the base class.
 */
#include "controls/search_field.h"

#include "config/theme.h"
#include "controls/material_icon.h"

SearchField::SearchField(const QString &objectName, const QString &placeholder, QWidget *parent)
    : QLineEdit(parent)
{
    setObjectName(objectName);
    setPlaceholderText(placeholder);
    addAction(MaterialIcon::icon(u"search", QColor::fromRgba(Theme::kTextMuted), 20), QLineEdit::LeadingPosition);
    setClearButtonEnabled(true);
}
