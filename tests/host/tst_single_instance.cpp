// One program per local database: a second start finds the first on the
// session bus and has it bring its window forward. Each test runs its own
// bus daemon, so the names meet only here.

#include "private_session_bus.h"
#include "single_instance.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QtTest>

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_bus.start(&why), qPrintable(why));
    }

    void namePerDataFolder()
    {
        const QString a = SingleInstance::serviceName(QStringLiteral("/home/a/.local/share/Tallymere"));
        QCOMPARE(SingleInstance::serviceName(QStringLiteral("/home/a/.local/share/Tallymere/")), a);
        QCOMPARE(SingleInstance::serviceName(QStringLiteral("/home/a/.local/share/../share/Tallymere")), a);
        QVERIFY(a != SingleInstance::serviceName(QStringLiteral("/home/b/.local/share/Tallymere")));
        // A valid bus name: dot-separated elements, none starting with a digit.
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)+$"))
                        .match(a)
                        .hasMatch());
    }

    void secondStartRaisesTheFirst()
    {
        const QString name = SingleInstance::serviceName(QStringLiteral("/data/one"));
        QDBusConnection firstBus = m_bus.connect(QStringLiteral("first"));
        QDBusConnection secondBus = m_bus.connect(QStringLiteral("second"));

        QMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showMinimized();
        auto first = std::make_unique<SingleInstance>(name, firstBus);
        QCOMPARE(first->claim(), SingleInstance::Role::Primary);
        first->setWindow(&window);
        QSignalSpy activated(first.get(), &SingleInstance::activated);

        SingleInstance second(name, secondBus);
        QCOMPARE(second.claim(), SingleInstance::Role::Secondary);
        QVERIFY(second.activatePrimary());
        QCOMPARE(activated.count(), 1);
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());

        // Another database is another program.
        SingleInstance elsewhere(SingleInstance::serviceName(QStringLiteral("/data/two")), secondBus);
        QCOMPARE(elsewhere.claim(), SingleInstance::Role::Primary);

        // When the first ends, the next start runs on its own.
        first.reset();
        QDBusConnection thirdBus = m_bus.connect(QStringLiteral("third"));
        QTRY_VERIFY(!thirdBus.interface()->isServiceRegistered(name));
        SingleInstance third(name, thirdBus);
        QCOMPARE(third.claim(), SingleInstance::Role::Primary);
        QDBusConnection::disconnectFromBus(QStringLiteral("first"));
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
        QDBusConnection::disconnectFromBus(QStringLiteral("third"));
    }

    void ownerThatLeftTheBusIsNotWaitedFor()
    {
        // The owner's connection closes (the process died): its name goes
        // with it and the next start becomes the owner.
        const QString name = SingleInstance::serviceName(QStringLiteral("/data/crashed"));
        {
            QDBusConnection gone = m_bus.connect(QStringLiteral("gone"));
            SingleInstance crashed(name, gone);
            QCOMPARE(crashed.claim(), SingleInstance::Role::Primary);
            QDBusConnection::disconnectFromBus(QStringLiteral("gone"));
        }
        QDBusConnection next = m_bus.connect(QStringLiteral("next"));
        QTRY_VERIFY(!next.interface()->isServiceRegistered(name));
        SingleInstance fresh(name, next);
        QCOMPARE(fresh.claim(), SingleInstance::Role::Primary);
        QDBusConnection::disconnectFromBus(QStringLiteral("next"));
    }

    void noBusMeansAlone()
    {
        SingleInstance alone(QStringLiteral("app.tallymere.Tallymere.dbnone"),
                             QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                           QStringLiteral("none")));
        QCOMPARE(alone.claim(), SingleInstance::Role::Alone);
        QVERIFY(!alone.activatePrimary(500));
    }

private:
    PrivateSessionBus m_bus;
};

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
