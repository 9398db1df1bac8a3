#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QApplication;

// Where the guide's targets are. A control a guide step may point at carries
// its target name in the dynamic property "onboardingTarget"
// (`button->setProperty("onboardingTarget", "person.import")`); once
// install() ran, setting that property registers the control under its
// name's key, held weakly. The guide then asks the key for its live controls
// instead of walking the widget tree.
namespace OnboardingTargets {

inline constexpr char kProperty[] = "onboardingTarget";

// The one key of a target name for the whole run ("onboarding:" + name),
// with the controls registered under it.
class Key {
public:
    explicit Key(const QString &name)
        : m_name(name)
        , m_label(QStringLiteral("onboarding:") + name)
    {
    }

    QString name() const { return m_name; }
    QString label() const { return m_label; }
    // The live controls carrying this name, oldest first (controls that
    // were destroyed are dropped here).
    QList<QWidget *> controls() const;

    void add(QWidget *control);
    void removeControl(const QWidget *control);

private:
    QString m_name;
    QString m_label;
    mutable QList<QPointer<QWidget>> m_controls;
};

// The key of `name`, created on first request and kept for the run: every
// call with one name gives the same key.
Key &keyFor(const QString &name);

// Registers `control` under `name` (what the property does by itself).
void mark(QWidget *control, const QString &name);

// Watches every widget of the application for the property. Installed once,
// before the screens are built.
void install(QApplication &app);

} // namespace OnboardingTargets
