#pragma once

class QApplication;

// Buttons that show only an icon are named by their tooltip for screen
// readers: whenever a button without text gets a tooltip and has no
// accessible name of its own, the tooltip becomes its name (and follows
// later tooltip changes). Installed once on the application.
namespace IconButtonNames {

void install(QApplication &app);

} // namespace IconButtonNames
