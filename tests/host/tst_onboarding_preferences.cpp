// The guide's progress in the INI preferences file: each value in the
// section of its kind, read back the same after a restart.

#include "plugins/linux_preferences_store.h"
#include "services/onboarding_service.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Writes through OnboardingService, then inspects the file with plain QSettings, so the layout is
// checked independently of the store that produced it.
class TestOnboardingPreferences : public QObject {
    Q_OBJECT

private slots:
    void progressLivesInTypedSections()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tallymere/preferences.ini"));
        {
            LinuxPreferencesStore store(path);
            // The service works through a pointer to the store. Declared after it, the service is
            // destroyed first.
            OnboardingService service(&store);
            QVERIFY(service.setIdentity(QStringLiteral("42"), QStringLiteral("family")));
            QVERIFY(service.setStep(QStringLiteral("42"), 2));
            QVERIFY(service.setDone(QStringLiteral("42"), false));
        }
        QSettings ini(path, QSettings::IniFormat);
        // The key is the kind as section, then the name with the user id at its end. Reading every
        // value as a string checks the text in the file, such as "false", and not a converted
        // value.
        QCOMPARE(ini.value(QStringLiteral("text/onboarding_identity_42")).toString(), QStringLiteral("family"));
        QCOMPARE(ini.value(QStringLiteral("int/onboarding_step_42")).toString(), QStringLiteral("2"));
        QCOMPARE(ini.value(QStringLiteral("bool/onboarding_done_42")).toString(), QStringLiteral("false"));

        LinuxPreferencesStore again(path);
        OnboardingService service(&again);
        // A missing identity becomes an empty string here, so it fails the comparison with
        // "family".
        QCOMPARE(service.identity(QStringLiteral("42")).value_or(QString()), QStringLiteral("family"));
        QCOMPARE(service.step(QStringLiteral("42")), 2);
        QVERIFY(!service.isDone(QStringLiteral("42")));
    }
};

QTEST_MAIN(TestOnboardingPreferences)
#include "tst_onboarding_preferences.moc"
