// The INI preferences keep every kind of value apart across a restart, with
// Chinese text and lists, and never destroy a preferences file they cannot
// read.

#include "plugins/linux_preferences_store.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Returns the raw content, or an empty array when the path cannot be opened as a file, as with a
// folder.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Each test works on a file in its own temporary folder, so no state passes between them. A
// restart is imitated by destroying one store and creating another.
class TestLinuxPreferencesStore : public QObject {
    Q_OBJECT

private slots:
    void defaultFileFollowsXdgConfigHome()
    {
        QTemporaryDir dir;
        const QByteArray old = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        const QString path = LinuxPreferencesStore::defaultFilePath();
        // The variable is put back before the comparison, because a failing QCOMPARE returns at
        // once and would leave the changed value to the tests that follow.
        qputenv("XDG_CONFIG_HOME", old);
        QCOMPARE(path, dir.path() + QStringLiteral("/Tallymere/preferences.ini"));
    }

    void roundTripKeepsKinds()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tallymere/preferences.ini"));
        // The items are awkward for an INI list: in the format QSettings uses, a comma separates
        // items and a leading @ marks an encoded value. The empty last item must not be dropped.
        const QStringList relations{QStringLiteral("家人"), QStringLiteral("同事, 老板"), QStringLiteral("@朋友"),
                                    QStringLiteral("")};
        {
            // The inner scope ends this store before the file is copied, so what it had to write
            // is on disk by then.
            LinuxPreferencesStore store(path);
            QVERIFY(!store.containsKey(QStringLiteral("auth_user")));
            QVERIFY(store.setString(QStringLiteral("auth_user"), QStringLiteral("{\"nickname\":\"小明\",\"bio\":\"a=b; c\\n\"}")));
            // Text that looks like a number must come back as text and must not be found by
            // getInt().
            QVERIFY(store.setString(QStringLiteral("looks_like_number"), QStringLiteral("42")));
            QVERIFY(store.setString(QStringLiteral("empty_text"), QString()));
            // The number is -(2^53 + 1), which a double cannot hold; passing through one would
            // turn it into -9007199254740992.
            QVERIFY(store.setInt(QStringLiteral("relation_types_schema"), -9007199254740993LL));
            QVERIFY(store.setBool(QStringLiteral("notify_task"), false));
            QVERIFY(store.setBool(QStringLiteral("onboarding_done_用户1"), true));
            QVERIFY(store.setStringList(QStringLiteral("relation_types_list"), relations));
            // A list of one and a list of none are the cases an INI file easily confuses with
            // plain text and with a missing key.
            QVERIFY(store.setStringList(QStringLiteral("one_item"), {QStringLiteral("唯一")}));
            QVERIFY(store.setStringList(QStringLiteral("no_items"), {}));
            // A key changing kind is found only as its new kind.
            QVERIFY(store.setInt(QStringLiteral("switches"), 1));
            QVERIFY(store.setString(QStringLiteral("switches"), QStringLiteral("一")));
            QVERIFY(store.setString(QStringLiteral("gone"), QStringLiteral("x")));
            QVERIFY(store.remove(QStringLiteral("gone")));
        }
        QVERIFY(QFileInfo::exists(path));
        // Read through a copy at another path, so what is checked is the
        // file's text and not a cache inside this process.
        const QString copy = dir.filePath(QStringLiteral("copy.ini"));
        QVERIFY(QFile::copy(path, copy));
        LinuxPreferencesStore store(copy);
        QCOMPARE(store.getString(QStringLiteral("auth_user")), QStringLiteral("{\"nickname\":\"小明\",\"bio\":\"a=b; c\\n\"}"));
        QCOMPARE(store.getString(QStringLiteral("looks_like_number")), QStringLiteral("42"));
        QVERIFY(!store.getInt(QStringLiteral("looks_like_number")).has_value());
        // The getters return optionals, so this passes only if the key is present. An absent key
        // gives an empty optional, which equals neither an empty string nor, further down,
        // `false`.
        QCOMPARE(store.getString(QStringLiteral("empty_text")), QString());
        QCOMPARE(store.getInt(QStringLiteral("relation_types_schema")), -9007199254740993LL);
        QCOMPARE(store.getBool(QStringLiteral("notify_task")), false);
        QCOMPARE(store.getBool(QStringLiteral("onboarding_done_用户1")), true);
        QVERIFY(!store.getString(QStringLiteral("notify_task")).has_value());
        QCOMPARE(store.getStringList(QStringLiteral("relation_types_list")), relations);
        QCOMPARE(store.getStringList(QStringLiteral("one_item")), QStringList{QStringLiteral("唯一")});
        QCOMPARE(store.getStringList(QStringLiteral("no_items")), QStringList{});
        QVERIFY(store.containsKey(QStringLiteral("no_items")));
        QVERIFY(!store.getString(QStringLiteral("one_item")).has_value());
        QCOMPARE(store.getString(QStringLiteral("switches")), QStringLiteral("一"));
        QVERIFY(!store.getInt(QStringLiteral("switches")).has_value());
        QVERIFY(!store.containsKey(QStringLiteral("gone")));
        QVERIFY(fileBytes(copy).contains("小明")); // readable UTF-8, not escapes
    }

    // Three kinds of bad content, plus a folder in place of the file. `asFolder` selects the last
    // case, where `content` is not used.
    void damagedFileGivesDefaultsAndIsKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("asFolder");
        QTest::newRow("unterminated section") << QByteArray("[text\nauth_user=x\n") << false;
        // The length is passed explicitly because the data begins with a zero byte, at which the
        // plain constructor would stop. 3 control bytes, 7 for the section line and 12 for the
        // entry make 22.
        QTest::newRow("binary") << QByteArray("\x00\x01\x02[text]\nauth_user=x\n", 22) << false;
        QTest::newRow("not UTF-8") << QByteArray("[text]\nauth_user=\xff\xfe\xb0\n") << false;
        QTest::newRow("unreadable") << QByteArray() << true;
    }

    // Works in two steps: a first store that reads and removes nothing must leave the file as it
    // was, then a second store makes a real write, which moves the damaged file aside and starts a
    // new one.
    void damagedFileGivesDefaultsAndIsKept()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, asFolder);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.ini"));
        if (asFolder) {
            QVERIFY(QDir().mkpath(path)); // a folder where the file should be cannot be read
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }

        // Registered before the store is created, since the message has to be expected before it
        // is logged. The second store logs it again and needs its own registration.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("preferences file .* using defaults")));
        {
            LinuxPreferencesStore store(path);
            QVERIFY(store.isDamaged());
            QVERIFY(!store.getString(QStringLiteral("auth_user")).has_value());
            QVERIFY(!store.containsKey(QStringLiteral("auth_user")));
            // Removing what is not there writes nothing.
            QVERIFY(store.remove(QStringLiteral("offline_verifier_user")));
        }
        // Compares every byte, so even a rewrite with equivalent content would be noticed.
        if (!asFolder)
            QCOMPARE(fileBytes(path), content);
        QVERIFY(QFileInfo(path).isDir() == asFolder);

        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("preferences file .* using defaults")));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("kept as .*preferences.ini.damaged")));
        LinuxPreferencesStore store(path);
        // The first successful write ends the damaged state: the store then holds the new key, and
        // nothing from the old file is taken over.
        QVERIFY(store.setString(QStringLiteral("remember_username"), QStringLiteral("小明")));
        QVERIFY(!store.isDamaged());
        QCOMPARE(store.getString(QStringLiteral("remember_username")), QStringLiteral("小明"));
        QVERIFY(!store.containsKey(QStringLiteral("auth_user")));
        const QString aside = path + QStringLiteral(".damaged");
        if (!asFolder)
            QCOMPARE(fileBytes(aside), content);
        else
            QVERIFY(QFileInfo(aside).isDir());
        // For the folder case this also shows that a regular file now stands at the path, because
        // fileBytes() gives nothing for a folder.
        QVERIFY(fileBytes(path).contains("remember_username"));
    }
};

QTEST_GUILESS_MAIN(TestLinuxPreferencesStore)
#include "tst_linux_preferences_store.moc"
