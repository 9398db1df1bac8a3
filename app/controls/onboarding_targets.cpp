/*
 * Maps target names to the widgets that carry them. An application-wide event filter sees each
 * change of the property and moves the widget from its old key to the new one; mark() does the
 * registration directly as well. Keys hold weak pointers and drop dead ones as they are used.
 */
#include "controls/onboarding_targets.h"

#include <QApplication>
#include <QDynamicPropertyChangeEvent>
#include <QHash>

#include <memory>

namespace OnboardingTargets {

namespace {

// The table holds pointers so that a Key stays at its address when the hash grows; references from
// keyFor() remain valid.
QHash<QString, std::shared_ptr<Key>> &keys()
{
    static QHash<QString, std::shared_ptr<Key>> table;
    return table;
}

class Registrar : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::DynamicPropertyChange)
            return false;
        if (static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() != kProperty)
            return false;
        if (!watched->isWidgetType())
            return false;
        // The loop changes the keys' lists but not the table itself; keyFor() may insert, so it
        // runs after the loop. An empty name only unregisters.
        auto *control = static_cast<QWidget *>(watched);
        // A control that changes its name leaves its old key.
        for (const auto &key : std::as_const(keys()))
            key->removeControl(control);
        const QString name = control->property(kProperty).toString();
        if (!name.isEmpty())
            keyFor(name).add(control);
        // The event is only observed and still reaches the widget.
        return false;
    }
};

} // namespace

QList<QWidget *> Key::controls() const
{
    QList<QWidget *> live;
    live.reserve(m_controls.size());
    m_controls.removeIf([](const QPointer<QWidget> &p) { return p.isNull(); });
    for (const QPointer<QWidget> &p : std::as_const(m_controls))
        live << p.data();
    return live;
}

void Key::add(QWidget *control)
{
    // A control already listed keeps its place: adding A again to A, B leaves A, B.
    for (const QPointer<QWidget> &p : std::as_const(m_controls)) {
        if (p == control)
            return;
    }
    m_controls.removeIf([](const QPointer<QWidget> &p) { return p.isNull(); });
    m_controls << control;
}

void Key::removeControl(const QWidget *control)
{
    m_controls.removeIf([control](const QPointer<QWidget> &p) { return p.isNull() || p == control; });
}

Key &keyFor(const QString &name)
{
    std::shared_ptr<Key> &slot = keys()[name];
    if (!slot)
        slot = std::make_shared<Key>(name);
    return *slot;
}

void mark(QWidget *control, const QString &name)
{
    if (control)
        control->setProperty(kProperty, name);
    // With the filter installed the control is already registered by now, and add() ignores the
    // repeat.
    if (control && !name.isEmpty())
        keyFor(name).add(control); // also without install()
}

void install(QApplication &app)
{
    static QObject *installed = nullptr;
    if (installed)
        return;
    installed = new Registrar(&app);
    app.installEventFilter(installed);
}

} // namespace OnboardingTargets
