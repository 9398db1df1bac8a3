/*
 * Checks how relation types and person names turn into colours, icons, labels and initials, and
 * how the editable list of relation types is loaded and saved. The visual helpers are tested as
 * plain functions fed from data tables, while the provider tests each build their own in-memory
 * preferences and so share no state. The text hash is tested on its own and then reused, because
 * custom icons and avatar colours are picked by its remainder. A change to the hash or to the
 * order of an icon or colour table therefore shows up here as changed visuals for existing names.
 */
#include "utils/person_visual.h"
#include "utils/relation_meta.h"
#include "providers/relation_types_provider.h"
#include "utils/relation_types.h"

#include "test_platform.h"

#include <QSignalSpy>
#include <QTest>

using OptText = std::optional<QString>;
// Test columns are stored by meta type, so addColumn and QFETCH need this type declared. The
// optional lets a row tell "no type" apart from "empty type".
Q_DECLARE_METATYPE(OptText)

class TstPersonVisuals : public QObject {
    Q_OBJECT

private slots:

    // Qt Test runs these private slots in declaration order and calls a slot ending in _data first
    // to fill the table for the slot of the same name. Renaming one of a pair breaks that link.
    void stableHash();
    void typeColor_data();
    void typeColor();
    void typeIcon_data();
    void typeIcon();
    void iconsExistInFont();
    void loadOrdersBuiltInFirstAndUpgradesSchema();
    void loadWithoutStoredListGivesBuiltIn_data();
    void loadWithoutStoredListGivesBuiltIn();
    void loadAtCurrentSchemaAddsNothing();
    void saveCleansAndRestoresBuiltIn();
    void edgeColorAndLabel_data();
    void edgeColorAndLabel();
    void avatarColor_data();
    void avatarColor();
    void initials_data();
    void initials();
};

void TstPersonVisuals::stableHash()
{
    // Each step is hash * 31 + code unit: 97, then 97 * 31 + 98 = 3105, then 3105 * 31 + 99 =
    // 96354.
    QCOMPARE(RelationTypes::_stableHash(u"abc"), 96354);
    QCOMPARE(RelationTypes::_stableHash(u""), 0);
    // Long texts wrap into 31 bits instead of overflowing.
    const QString longText(200, QLatin1Char('z'));
    const int h = RelationTypes::_stableHash(longText);
    // A negative hash would give a negative remainder and so an invalid table index.
    QVERIFY(h >= 0);
    // Reference value in 64 bits: reducing after each character keeps it below 2^31, so the next
    // multiplication by 31 cannot overflow.
    qint64 expected = 0;
    for (QChar c : longText)
        expected = (expected * 31 + c.unicode()) % (qint64(1) << 31);
    QCOMPARE(qint64(h), expected);
}

void TstPersonVisuals::typeColor_data()
{
    QTest::addColumn<OptText>("type");
    QTest::addColumn<uint>("expected");
    // The fallback belongs only to a missing or empty type. Custom text gets a fixed colour of its
    // own instead, as the 老乡 row shows.
    QTest::newRow("none gives fallback") << OptText() << 0xFF4A90D9u;
    QTest::newRow("empty gives fallback") << OptText(QString()) << 0xFF4A90D9u;
    QTest::newRow("家人") << OptText(QStringLiteral("家人")) << 0xFFE91E63u;
    QTest::newRow("客户") << OptText(QStringLiteral("客户")) << 0xFFF44336u;
    QTest::newRow("我的联系人") << OptText(QStringLiteral("我的联系人")) << 0xFF9E9E9Eu;
    QTest::newRow("custom 老乡") << OptText(QStringLiteral("老乡")) << 0xFF5C6BC0u;
    // Types are matched exactly and not trimmed here, so a leading blank turns a built-in name
    // into a custom one.
    QTest::newRow("built-in with blank is custom") << OptText(QStringLiteral(" 朋友")) << 0xFF5C6BC0u;
}

void TstPersonVisuals::typeColor()
{
    QFETCH(OptText, type);
    QFETCH(uint, expected);
    QCOMPARE(relationTypeColor(type, QColor::fromRgba(0xFF4A90D9)).rgba(), expected);
}

void TstPersonVisuals::typeIcon_data()
{
    QTest::addColumn<OptText>("type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << OptText() << "contacts";
    QTest::newRow("empty") << OptText(QString()) << "contacts";
    QTest::newRow("built-in 朋友") << OptText(QStringLiteral("朋友")) << "people";
    QTest::newRow("built-in 其他") << OptText(QStringLiteral("其他")) << "keyboard_control";
    QTest::newRow("投资 keyword") << OptText(QStringLiteral("天使投资人")) << "trending_up";
    // The text contains both keywords, 家 and 企业, so the order in which keywords are tried decides
    // the icon.
    QTest::newRow("家 before 企业") << OptText(QStringLiteral("家族企业")) << "family_restroom";
    QTest::newRow("IT capitals") << OptText(QStringLiteral("IT圈")) << "code";
    QTest::newRow("餐 by code point row") << OptText(QStringLiteral("餐饮")) << "restaurant";
    QTest::newRow("邻居") << OptText(QStringLiteral("邻居")) << "holiday_village";
    const QString lower = QStringLiteral("it圈");
    // Position matters: the index is the hash modulo 24, so this copy must keep the same order and
    // length as the table behind relationTypeIcon.
    const char *const hashIcons[] = {"person", "star", "bookmark", "work_outline", "emoji_events",
                                     "public", "favorite", "bolt", "eco", "build", "brush",
                                     "camera_alt", "palette", "music_note", "sports_basketball",
                                     "pets", "place", "lightbulb", "rocket_launch", "verified",
                                     "shield", "spa", "celebration", "forum"};
    QTest::newRow("lower-case it falls to hash")
        << OptText(lower) << QString::fromLatin1(hashIcons[RelationTypes::_stableHash(lower) % 24]);
    // 24 * 4014 = 96336 leaves 18, and entry 18 counted from zero is rocket_launch.
    QTest::newRow("abc hash 96354 % 24 = 18") << OptText(QStringLiteral("abc")) << "rocket_launch";
}

void TstPersonVisuals::typeIcon()
{
    QFETCH(OptText, type);
    QFETCH(QString, expected);
    QCOMPARE(relationTypeIcon(type), expected);
}

// Every icon name handed to the screens must exist in the system's icon font.
void TstPersonVisuals::iconsExistInFont()
{
    QFile scss(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"));
    // Without the font package there is nothing to compare with, so the test is skipped rather
    // than failed.
    if (!scss.open(QIODevice::ReadOnly))
        QSKIP("icon font code point map not installed");
    const QString map = QString::fromUtf8(scss.readAll());
    QStringList types = RelationTypes::builtIn();
    // Adds texts meant for the keyword rules, since built-in names alone would not reach those
    // icons.
    types << QStringLiteral("abc") << QStringLiteral("餐") << QStringLiteral("房")
          << QStringLiteral("旅") << QStringLiteral("邻") << QStringLiteral("保险")
          << QStringLiteral("贷") << QStringLiteral("账") << QStringLiteral("培");
    for (int i = 0; i < 24; ++i) {
        // find a text whose hash lands on every hash slot
        for (int n = 0; n < 5000; ++n) {
            const QString candidate = QStringLiteral("x%1").arg(n);
            // Short candidates are enough: x0 hashes to 120 * 31 + 48 = 3768, which is slot 0, x9
            // gives slot 9, x13 to x16 give 10 to 13, and x20 to x29 give 14 to 23.
            if (RelationTypes::_stableHash(candidate) % 24 == i) {
                types << candidate;
                break;
            }
        }
    }
    for (const QString &type : types) {
        const QString icon = relationTypeIcon(type);
        // The quotes and colon make this match a whole key, so an icon name that is merely part of
        // a longer one does not pass.
        QVERIFY2(map.contains(QLatin1Char('"') + icon + QStringLiteral("\":")),
                 qPrintable(type + QStringLiteral(" -> ") + icon));
    }
}

void TstPersonVisuals::loadOrdersBuiltInFirstAndUpgradesSchema()
{
    InMemoryPreferences prefs;
    // Covers a padded name, its duplicate, an empty entry and a custom type, with no schema number
    // stored.
    const QStringList stored{QStringLiteral(" 朋友"), QStringLiteral("客户"), QStringLiteral("朋友"),
                             QString(), QStringLiteral("驴友")};
    prefs.setStringList(RelationTypesProvider::kListKey, stored);
    // The names are trimmed, merged and stripped of blanks, with built-in ones first in their own
    // order. The upgrade adds 家人 but not other absent built-in types such as 其他.
    const QStringList expected{QStringLiteral("家人"), QStringLiteral("朋友"), QStringLiteral("客户"),
                               QStringLiteral("驴友")};
    RelationTypesProvider types(&prefs);
    // The spy has to exist before load(), or the signal would be missed.
    QSignalSpy changes(&types, &RelationTypesProvider::changed);
    QCOMPARE(types.load(), expected);
    QCOMPARE(types.types(), expected);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(prefs.getInt(RelationTypesProvider::kSchemaKey), std::optional<qint64>(2));
    // The stored list itself is left as it was.
    QCOMPARE(prefs.getStringList(RelationTypesProvider::kListKey), std::optional<QStringList>(stored));
}

void TstPersonVisuals::loadWithoutStoredListGivesBuiltIn_data()
{
    QTest::addColumn<bool>("storeEmpty");
    QTest::newRow("absent") << false;
    QTest::newRow("empty list") << true;
}

void TstPersonVisuals::loadWithoutStoredListGivesBuiltIn()
{
    QFETCH(bool, storeEmpty);
    InMemoryPreferences prefs;
    RelationTypesProvider types(&prefs);
    // Puts a custom list in memory first, so the checks below prove that load() replaces it and
    // does not just keep a default.
    types.save({QStringLiteral("驴友")});
    prefs.remove(RelationTypesProvider::kListKey);
    if (storeEmpty)
        prefs.setStringList(RelationTypesProvider::kListKey, {});
    QCOMPARE(types.load(), RelationTypes::builtIn());
    QCOMPARE(types.types(), RelationTypes::builtIn());
}

void TstPersonVisuals::loadAtCurrentSchemaAddsNothing()
{
    InMemoryPreferences prefs;
    prefs.setStringList(RelationTypesProvider::kListKey, {QStringLiteral("驴友"), QStringLiteral("同事")});
    prefs.setInt(RelationTypesProvider::kSchemaKey, 2);
    // A built-in type the user removed (家人) stays absent.
    RelationTypesProvider types(&prefs);
    // No type is added at schema 2, yet the built-in 同事 still moves ahead of the custom 驴友. The
    // outer parentheses keep the comma in the braces from splitting the macro arguments.
    QCOMPARE(types.load(), (QStringList{QStringLiteral("同事"), QStringLiteral("驴友")}));
}

void TstPersonVisuals::saveCleansAndRestoresBuiltIn()
{
    InMemoryPreferences prefs;
    RelationTypesProvider types(&prefs);
    QSignalSpy changes(&types, &RelationTypesProvider::changed);
    // Both spellings trim to the same name, so one entry remains.
    QVERIFY(types.save({QStringLiteral(" 驴友 "), QStringLiteral("驴友"), QString()}));
    QCOMPARE(types.types(), QStringList{QStringLiteral("驴友")});
    QCOMPARE(changes.size(), 1);
    QCOMPARE(prefs.getStringList(RelationTypesProvider::kListKey), std::optional<QStringList>(QStringList{QStringLiteral("驴友")}));

    // When nothing is left after cleaning, the built-in list is both used and written out, so an
    // empty list is never what gets stored here.
    QVERIFY(types.save({QStringLiteral("  "), QString()}));
    QCOMPARE(types.types(), RelationTypes::builtIn());
    QCOMPARE(changes.size(), 2);
    QCOMPARE(prefs.getStringList(RelationTypesProvider::kListKey), std::optional<QStringList>(RelationTypes::builtIn()));

    // A failed write must reach the caller as false. The list held in memory afterwards is not
    // checked.
    prefs.failWrites = true;
    QVERIFY(!types.save({QStringLiteral("驴友")}));
}

void TstPersonVisuals::edgeColorAndLabel_data()
{
    QTest::addColumn<OptText>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<uint>("color");
    QTest::newRow("my_relation") << OptText(QStringLiteral("my_relation")) << "我的联系人" << 0xFF4A90D9u;
    QTest::newRow("friend") << OptText(QStringLiteral("friend")) << "朋友" << 0xFF4CAF50u;
    QTest::newRow("referrer") << OptText(QStringLiteral("referrer")) << "介绍人" << 0xFF795548u;
    // An unknown value is shown as its own text in the neutral colour; only a missing or empty one
    // is labelled 其他.
    QTest::newRow("mentor unknown") << OptText(QStringLiteral("mentor")) << "mentor" << 0xFF607D8Bu;
    // Lookup goes by key, not by label: 朋友 shows the same text as friend but does not get its
    // colour.
    QTest::newRow("editor name") << OptText(QStringLiteral("朋友")) << "朋友" << 0xFF607D8Bu;
    QTest::newRow("Friend is not friend") << OptText(QStringLiteral("Friend")) << "Friend" << 0xFF607D8Bu;
    QTest::newRow("empty") << OptText(QString()) << "其他" << 0xFF607D8Bu;
    QTest::newRow("none") << OptText() << "其他" << 0xFF607D8Bu;
}

void TstPersonVisuals::edgeColorAndLabel()
{
    QFETCH(OptText, value);
    QFETCH(QString, label);
    QFETCH(uint, color);
    QCOMPARE(relationEdgeLabel(value), label);
    QCOMPARE(relationEdgeColor(value).rgba(), color);
}

void TstPersonVisuals::avatarColor_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("expected");
    QTest::newRow("blank") << "   " << 0xFF5C6BC0u;
    QTest::newRow("empty") << "" << 0xFF5C6BC0u;
    // "abc" hashes to 96354; 96354 % 8 = 2.
    QTest::newRow("abc") << "abc" << 0xFFEC407Au;
    // The name is trimmed before hashing, so padding does not change a person's colour.
    QTest::newRow("padded abc") << "  abc \t" << 0xFFEC407Au;
}

void TstPersonVisuals::avatarColor()
{
    QFETCH(QString, name);
    QFETCH(uint, expected);
    QCOMPARE(avatarColorFor(name).rgba(), expected);
}

void TstPersonVisuals::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("chinese") << "张三" << "张";
    QTest::newRow("latin keeps case") << "alice" << "a";
    QTest::newRow("padded") << "  Bob " << "B";
    QTest::newRow("empty") << "" << "?";
    QTest::newRow("blank") << " \t" << "?";
    // This character takes two UTF-16 units, so cutting after one QChar would leave half a
    // surrogate pair.
    QTest::newRow("outside basic plane stays whole") << QStringLiteral("𠀋先生") << QStringLiteral("𠀋");
}

void TstPersonVisuals::initials()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(initialsOf(name), expected);
}

// Runs with a core application only, as QColor values need no display. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TstPersonVisuals)
#include "tst_person_visuals.moc"
