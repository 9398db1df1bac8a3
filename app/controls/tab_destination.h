#pragma once

#include <QString>

// One destination of the main screen's navigation (rail or tab bar).
struct TabDestination {
    QString label;
    QString icon;          // Material icon when not selected (outlined)
    QString selectedIcon;  // Material icon when selected (filled)
};
