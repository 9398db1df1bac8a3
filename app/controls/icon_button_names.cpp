/*
 * Filters the application's events to copy tooltips into the accessible names of buttons without
 * text. A dynamic property marks the buttons named this way: a marked name follows later tooltips,
 * while a name found without the mark is kept.
 */
#include "controls/icon_button_names.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>

namespace {

constexpr char kFromToolTip[] = "_tallymere_nameFromToolTip";

class Namer : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTipChange)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->text().isEmpty())
            return false;
        if (button->accessibleName().isEmpty() || button->property(kFromToolTip).toBool()) {
            button->setAccessibleName(button->toolTip());
            button->setProperty(kFromToolTip, true);
        }
        // The event is only observed, so the button still receives it.
        return false;
    }
};

} // namespace

namespace IconButtonNames {

void install(QApplication &app)
{
    static QObject *installed = nullptr;
    if (installed)
        return;
    // The application owns the filter as its parent.
    installed = new Namer(&app);
    app.installEventFilter(installed);
}

} // namespace IconButtonNames
