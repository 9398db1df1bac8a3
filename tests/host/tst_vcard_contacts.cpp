// The vCard address book: what is read from real-world shapes of cards
// (2.1 quoted-printable, GB charsets, 3.0 folding and escapes, 4.0 RELATED,
// Apple related names, broken cards), and the file choice acting as the
// contacts permission.

#include "plugins/linux_preferences_store.h"
#include "plugins/vcard_contacts_store.h"
#include "plugins/vcard_parser.h"
#include "test_wait.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The path is joined at compile time, so TALLYMERE_SOURCE_DIR must be defined as a string literal
// by the build.
QString fixture(const QString &name)
{
    return QStringLiteral(TALLYMERE_SOURCE_DIR "/tests/host/fixtures/") + name;
}

// A fixture that cannot be opened reads as an empty array, the same as an empty file. fileCounts
// checks for that before it parses.
QByteArray readFixture(const QString &name)
{
    QFile f(fixture(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Flattens the relations to text, so one QCOMPARE checks labels, names and order together. The
// third part appears only for a non-empty custom label: "mother|赵母" has two parts, "custom|孙八|教练"
// has three.
QStringList relationsOf(const Contact &c)
{
    QStringList out;
    for (const ContactRelation &r : c.relations)
        out << r.label + QLatin1Char('|') + r.name + (r.customLabel.isEmpty() ? QString() : QLatin1Char('|') + r.customLabel);
    return out;
}

} // namespace

// Most slots come in pairs: the _data slot fills a table, and Qt Test runs the slot of the same
// name once per row. The parser slots work on fixture bytes or on text built in place, and the
// last slot drives VcardContactsStore with a scripted file chooser.
class TestVcardContacts : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the kept contacts, the cards given up and the lines passed over inside cards.
    // The broken file must still yield 3 contacts beside 2 skipped cards and 1 ignored line. The
    // duplicates file yields 4 contacts and 0 skipped, so repeated cards are neither merged nor
    // dropped.
    void fileCounts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("contacts");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<int>("ignored");
        QTest::newRow("2.1 quoted-printable") << "v21_quoted_printable.vcf" << 1 << 0 << 0;
        QTest::newRow("2.1 GB2312") << "v21_gb2312.vcf" << 2 << 0 << 0;
        QTest::newRow("3.0 folded") << "v30_folded.vcf" << 1 << 0 << 0;
        QTest::newRow("4.0 related") << "v40_related.vcf" << 1 << 0 << 0;
        QTest::newRow("apple related names") << "apple_related_names.vcf" << 1 << 0 << 0;
        QTest::newRow("broken cards") << "broken_cards.vcf" << 3 << 2 << 1;
        QTest::newRow("duplicates") << "duplicates.vcf" << 4 << 0 << 0;
    }

    void fileCounts()
    {
        QFETCH(QString, file);
        QFETCH(int, contacts);
        QFETCH(int, skipped);
        QFETCH(int, ignored);
        const QByteArray data = readFixture(file);
        // Stops here when the fixture is missing, so that this is not reported as a wrong contact
        // count.
        QVERIFY(!data.isEmpty());
        const VCardReadResult result = parseVCards(data);
        QCOMPARE(result.contacts.size(), contacts);
        QCOMPARE(result.skippedCards, skipped);
        QCOMPARE(result.ignoredLines, ignored);
    }

    // The index is a position in the parsed contacts, not among the cards of the file, because
    // skipped cards have no entry there. Phones, emails and relations are compared as lists, so
    // their order is part of what is expected.
    void cards_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("identifier"); // "#hash": made from the card
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("phones");
        QTest::addColumn<QStringList>("emails");
        QTest::addColumn<QString>("organization");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("relations"); // label|name[|custom label]

        QTest::newRow("2.1 soft line break in quoted-printable name")
                << "v21_quoted_printable.vcf" << 0 << "#hash" << "张三丰"
                << QStringList{"13800138000", "010-62345678"} << QStringList{"zsf@example.com"} << "武当派" << ""
                << QStringList{};
        QTest::newRow("2.1 charset GB2312") << "v21_gb2312.vcf" << 0 << "#hash" << "李四" << QStringList{"13900000000"}
                                            << QStringList{} << "" << "经理" << QStringList{};
        // This card comes from the same file as the row before. It names no charset, so the parser
        // has to work out from the bytes that they are not UTF-8.
        QTest::newRow("GBK bytes without charset") << "v21_gb2312.vcf" << 1 << "#hash" << "王五"
                                                   << QStringList{"13700000000"} << QStringList{} << "" << ""
                                                   << QStringList{};
        QTest::newRow("3.0 folded inside a character, escapes")
                << "v30_folded.vcf" << 0 << "4a5b6c7d-0001" << "欧阳娜娜" << QStringList{"+86 138 00138001"}
                << QStringList{"nana@example.com"} << "Acme, Inc." << "Lead, Platform\nTeam" << QStringList{};
        // The tel: scheme is taken off the phone number. The colleague is given as a urn:uuid
        // reference, which is not looked up: the text itself becomes the relation's name.
        QTest::newRow("4.0 RELATED types and tel: uri")
                << "v40_related.vcf" << 0 << "#hash" << "Jane Doe" << QStringList{"+1-555-555-0100"}
                << QStringList{"jane@example.com"} << "" << ""
                << QStringList{"spouse|John Doe", "colleague|urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6",
                               "other|Neighbour Ned"};
        // A label with a known kind becomes that kind and has no third part. The user's own word
        // 教练 becomes "custom" and is kept as the custom label, so it is not lost.
        QTest::newRow("Apple related names and labels")
                << "apple_related_names.vcf" << 0 << "apple-uid-1" << "赵六" << QStringList{} << QStringList{} << ""
                << "" << QStringList{"mother|赵母", "mother-in-law|钱七", "custom|孙八|教练", "other|周九", "spouse|吴十"};
        QTest::newRow("good card before an unfinished one") << "broken_cards.vcf" << 0 << "#hash" << "好卡一"
                                                            << QStringList{"111"} << QStringList{} << "" << ""
                                                            << QStringList{};
        QTest::newRow("unknown encoding and charset: N gives the name, the other TEL stays")
                << "broken_cards.vcf" << 1 << "#hash" << "陈好卡二" << QStringList{"444"} << QStringList{} << "" << ""
                << QStringList{};
        QTest::newRow("no name at all is kept") << "broken_cards.vcf" << 2 << "#hash" << "" << QStringList{"555"}
                                                << QStringList{} << "" << "" << QStringList{};
        // Both rows show the name 甲 and come from cards that share a UID. An identifier must be
        // unique within one result, so the UID goes to the first card and the next one falls back
        // to a hash.
        QTest::newRow("repeated UID: first keeps it") << "duplicates.vcf" << 0 << "same-uid" << "甲" << QStringList{}
                                                      << QStringList{} << "" << "" << QStringList{};
        QTest::newRow("repeated UID: second gets a hash") << "duplicates.vcf" << 1 << "#hash" << "甲"
                                                          << QStringList{} << QStringList{} << "" << ""
                                                          << QStringList{};
    }

    void cards()
    {
        QFETCH(QString, file);
        QFETCH(int, index);
        QFETCH(QString, identifier);
        QFETCH(QString, name);
        QFETCH(QStringList, phones);
        QFETCH(QStringList, emails);
        QFETCH(QString, organization);
        QFETCH(QString, title);
        QFETCH(QStringList, relations);

        const VCardReadResult result = parseVCards(readFixture(file));
        // QVERIFY leaves the slot when it fails, so at() below is not reached with an index out of
        // range.
        QVERIFY(index < result.contacts.size());
        const Contact &c = result.contacts.at(index);
        // For made-up identifiers only the form is checked here: "vcard-" and 32 lower-case hex
        // digits. That the value stays the same between reads is checked in
        // identifiersAreStableAndUnique.
        if (identifier == QLatin1String("#hash"))
            QVERIFY2(QRegularExpression(QStringLiteral("^vcard-[0-9a-f]{32}$")).match(c.identifier).hasMatch(),
                     qPrintable(c.identifier));
        else
            QCOMPARE(c.identifier, identifier);
        QCOMPARE(c.displayName, name);
        QCOMPARE(c.phones, phones);
        QCOMPARE(c.emails, emails);
        QCOMPARE(c.organization, organization);
        QCOMPARE(c.jobTitle, title);
        QCOMPARE(relationsOf(c), relations);
    }

    // Parses the same cards with two kinds of line ends and from two positions in the file.
    // Identifiers must depend on the card's content alone, or a contact would change its identity
    // when the address book is exported again.
    void identifiersAreStableAndUnique()
    {
        const QByteArray data = readFixture(QStringLiteral("duplicates.vcf"));
        const VCardReadResult first = parseVCards(data);
        QByteArray crlf = data;
        // Works on a fixture with bare newlines. The search for the third card further down relies
        // on the same line ends.
        crlf.replace("\n", "\r\n");
        const VCardReadResult again = parseVCards(crlf);
        QSet<QString> ids;
        for (int i = 0; i < first.contacts.size(); ++i) {
            QCOMPARE(again.contacts.at(i).identifier, first.contacts.at(i).identifier);
            ids.insert(first.contacts.at(i).identifier);
        }
        // A set drops equal values, so the sizes match only when no two contacts share an
        // identifier.
        QCOMPARE(ids.size(), first.contacts.size());

        // A card keeps its identifier wherever it sits in the file.
        const VCardReadResult alone = parseVCards(data.mid(data.indexOf("BEGIN:VCARD\nVERSION:3.0\nFN:乙")));
        // Index 2 is the place of 乙 in the full file, behind the two cards named 甲. Here the same
        // card is the first one read.
        QCOMPARE(alone.contacts.first().identifier, first.contacts.at(2).identifier);
    }

    void utf16FileWithBom()
    {
        const QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:刘一\r\nTEL:100\r\nEND:VCARD\r\n");
        // FF FE is the mark for little-endian UTF-16. utf16() gives the units in the byte order of
        // the machine, so text and mark agree on a little-endian host. Each unit takes two bytes,
        // hence size() * 2.
        QByteArray data("\xFF\xFE");
        data.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        const VCardReadResult result = parseVCards(data);
        QCOMPARE(result.contacts.size(), 1);
        QCOMPARE(result.contacts.first().displayName, QStringLiteral("刘一"));
    }

    // Apple wraps its built-in labels in _$!< and >!$_. The rows cover the unwrapping, the change
    // from FatherInLaw to father-in-law, the upper-case first letter of a plain word, a vCard word
    // with another name here, and the fallback to "custom".
    void relationLabels_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("kind");
        QTest::newRow("apple mother") << "_$!<Mother>!$_" << "mother";
        QTest::newRow("apple in-law") << "_$!<FatherInLaw>!$_" << "father-in-law";
        QTest::newRow("apple other") << "_$!<Other>!$_" << "other";
        QTest::newRow("plain known word") << "Friend" << "friend";
        QTest::newRow("vCard co-worker") << "co-worker" << "colleague";
        QTest::newRow("user's own words") << "老战友" << "custom";
    }

    void relationLabels()
    {
        QFETCH(QString, label);
        QFETCH(QString, kind);
        QCOMPARE(relationKindForLabel(label), kind);
    }

    // Follows the permission through its states: NotDetermined, Denied after a cancel, Granted
    // after a choice, and NotDetermined again once the file is gone. The steps build on each
    // other, and the running count of questions shows which calls open the chooser.
    void fileChoiceIsThePermission()
    {
        QTemporaryDir dir;
        auto prefs = std::make_shared<LinuxPreferencesStore>(dir.filePath(QStringLiteral("preferences.ini")));
        const QString book = dir.filePath(QStringLiteral("通讯录.vcf"));
        // The test deletes the book at the end, so it works on a copy and leaves the fixture
        // alone.
        QVERIFY(QFile::copy(fixture(QStringLiteral("apple_related_names.vcf")), book));

        QStringList answers; // what the user picks each time; "" = cancel
        int asked = 0;
        // Stands in for the file dialog and counts how often it is opened. It refers to answers
        // and asked, which are declared before the stores and so outlive them.
        auto chooser = [&]() -> QCoro::Task<QString> {
            ++asked;
            co_return answers.isEmpty() ? QString() : answers.takeFirst();
        };

        VcardContactsStore store(prefs, chooser);
        QCOMPARE(store.permissionStatus(), ContactsPermission::NotDetermined);
        // Reading without a chosen file gives an empty list and asks nothing: the count of 2
        // further down comes from the two permission requests alone.
        QVERIFY(TestWait::await(store.readAll()).isEmpty());

        // Cancel: denied, and asking again opens the choice again.
        QCOMPARE(TestWait::await(store.requestPermission()), ContactsPermission::Denied);
        QCOMPARE(store.permissionStatus(), ContactsPermission::Denied);
        answers << book;
        QCOMPARE(TestWait::await(store.requestPermission()), ContactsPermission::Granted);
        QCOMPARE(asked, 2);
        QCOMPARE(prefs->getString(QString::fromLatin1(VcardContactsStore::kFileKey)), QFileInfo(book).absoluteFilePath());

        // Granted: no more questions; a new run remembers the file.
        QCOMPARE(TestWait::await(store.requestPermission()), ContactsPermission::Granted);
        QCOMPARE(asked, 2);
        // Shares nothing with the first store but the preferences and the chooser, so its Granted
        // status must come from the saved path.
        VcardContactsStore nextRun(prefs, chooser);
        QCOMPARE(nextRun.permissionStatus(), ContactsPermission::Granted);
        const QList<Contact> contacts = TestWait::await(nextRun.readAll());
        QCOMPARE(contacts.size(), 1);
        QCOMPARE(contacts.first().displayName, QStringLiteral("赵六"));

        // "Settings" opens the choice; cancelling there keeps the file.
        QVERIFY(TestWait::await(nextRun.openSettings()));
        QCOMPARE(asked, 3);
        QCOMPARE(nextRun.permissionStatus(), ContactsPermission::Granted);

        // The file disappears: not chosen any more, nothing to read.
        QVERIFY(QFile::remove(book));
        // The status follows the file on disk: the same store object gave Granted a moment ago,
        // and its preferences were not touched in between.
        QCOMPARE(nextRun.permissionStatus(), ContactsPermission::NotDetermined);
        QVERIFY(TestWait::await(nextRun.readAll()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestVcardContacts)
#include "tst_vcard_contacts.moc"
