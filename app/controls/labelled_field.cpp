/*
 * Wraps an existing field and a new caption in a box. The box becomes the field's parent and is
 * itself returned without one, so the caller must place or own it.
 */
#include "controls/labelled_field.h"

#include "config/theme.h"

#include <QLabel>
#include <QVBoxLayout>

QWidget *labelledField(const QString &caption, QWidget *field)
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto *label = new QLabel(caption);
    label->setFont(Theme::font(Theme::kFontSmall));
    label->setStyleSheet(QStringLiteral("color: #5F6670;"));
    label->setBuddy(field);
    field->setAccessibleName(caption);
    v->addWidget(label);
    v->addWidget(field);
    return box;
}
