#pragma once

#include "controls/app_card.h"

#include <QString>

// An AppCard whose first row is an icon (18-point, brand blue) and a title
// (15-point, bold, near-black), with an optional trailing control at the
// right end; the content below.
class SectionCard : public AppCard {
    Q_OBJECT
public:
    SectionCard(const QString &icon, const QString &title, QWidget *content,
                QWidget *trailing = nullptr, QWidget *parent = nullptr);
};
