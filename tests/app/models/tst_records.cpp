/*
 * Builds model records from small JSON objects and checks the typed values that come back out.
 * Records are tolerant readers: absent, unknown or wrongly typed enum fields fall back to a fixed
 * constant, numbers may arrive as text, and keys the model does not know stay in the record.
 * RelationEdgeType::tryParse is the strict counterpart and reports no value instead of falling
 * back. The slots share no state, so they can run alone or in another order.
 */
#include "models/account.h"
#include "models/budget.h"
#include "models/enums.h"
#include "models/person.h"
#include "models/person_relation.h"
#include "models/task.h"
#include "models/transaction.h"
#include "models/transaction_category.h"

#include "json_qtest.h"

#include <QTest>

// Json is used as a test column type, and addColumn and QFETCH pass values through Qt's meta-type
// system. The macro has to stand at global scope, ahead of the first such use.
Q_DECLARE_METATYPE(Json)

class TstRecords : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its table through the _data suffix and runs the slot once per row.
    // Renaming one of the two without the other breaks the pairing.
    void taskStatusParsing_data();
    void taskStatusParsing();
    void enumParsingFallbacks_data();
    void enumParsingFallbacks();
    void wireValuesLabelsColours();
    void relationEdgeTypeTryParse_data();
    void relationEdgeTypeTryParse();
    void accountDefaults();
    void personContacts_data();
    void personContacts();
    void recordsKeepUnknownKeys();
};

// The expected status travels as an int, a type Qt already knows, so the status type needs no
// declaration like the one for Json.
void TstRecords::taskStatusParsing_data()
{
    QTest::addColumn<Json>("json");
    QTest::addColumn<int>("expected");
    // Matching ignores case: "Completed" gives the same constant as the wire value "completed".
    QTest::newRow("Completed normalised") << Json{{"status", "Completed"}} << int(TaskStatus::completed);
    QTest::newRow("in_progress") << Json{{"status", "in_progress"}} << int(TaskStatus::inProgress);
    QTest::newRow("cancelled") << Json{{"status", "cancelled"}} << int(TaskStatus::cancelled);
    // A missing key, an undefined word and an explicit null take the same way out, to pending.
    // None of them is an error.
    QTest::newRow("absent") << Json{{"title", "x"}} << int(TaskStatus::pending);
    QTest::newRow("done is unknown") << Json{{"status", "done"}} << int(TaskStatus::pending);
    QTest::newRow("null") << Json{{"status", nullptr}} << int(TaskStatus::pending);
}

void TstRecords::taskStatusParsing()
{
    QFETCH(Json, json);
    QFETCH(int, expected);
    QCOMPARE(int(Task(json).status()), expected);
}

// One JSON object feeds both a Task and a Transaction, so a row covers three enum fields at once.
// Expected values are toString() texts, which name the constant and not the wire value.
void TstRecords::enumParsingFallbacks_data()
{
    QTest::addColumn<Json>("json");
    QTest::addColumn<QString>("priority");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("type");
    QTest::newRow("empty record") << Json::object() << "TaskPriority.medium" << "TransactionDirection.expense"
                                  << "TransactionType.other";
    // A number is not taken as an index: position 2 in TaskPriority::values() is low, yet the row
    // expects the medium fallback.
    QTest::newRow("numeric priority") << Json{{"priority", 2}} << "TaskPriority.medium"
                                      << "TransactionDirection.expense" << "TransactionType.other";
    QTest::newRow("upper-case wire values")
        << Json{{"priority", "HIGH"}, {"direction", "Income"}, {"type", "Gift"}} << "TaskPriority.high"
        << "TransactionDirection.income" << "TransactionType.gift";
    QTest::newRow("transfer")
        << Json{{"priority", "low"}, {"direction", "transfer"}, {"type", "transfer"}} << "TaskPriority.low"
        << "TransactionDirection.transfer" << "TransactionType.transfer";
}

void TstRecords::enumParsingFallbacks()
{
    QFETCH(Json, json);
    QFETCH(QString, priority);
    QFETCH(QString, direction);
    QFETCH(QString, type);
    QCOMPARE(Task(json).priority().toString(), priority);
    const Transaction t(json);
    QCOMPARE(t.direction().toString(), direction);
    QCOMPARE(t.type().toString(), type);
}

void TstRecords::wireValuesLabelsColours()
{
    // The tables in full: order, wire value, label, colour.
    QStringList got;
    // The colour is printed as hexadecimal alpha, red, green, blue. Opaque colours start with ff
    // and so keep all eight digits.
    for (TaskStatus s : TaskStatus::values())
        got << s.wire() + '|' + s.label() + '|' + QString::number(s.color().rgba(), 16);
    // Comparing whole lists pins order and count as well as content, so a new, removed or moved
    // constant fails here until the table is updated.
    QCOMPARE(got, (QStringList{"pending|待办|ffffb74d", "in_progress|进行中|ff4a90d9", "completed|已完成|ff6ecb62",
                               "cancelled|已取消|ff9e9e9e"}));
    // The list is reused for the next enum. Without clearing, the rows of the previous table would
    // stay in front.
    got.clear();
    for (TaskPriority p : TaskPriority::values())
        got << p.wire() + '|' + p.label() + '|' + QString::number(p.color().rgba(), 16);
    QCOMPARE(got, (QStringList{"high|高优先级|ffe53935", "medium|中优先级|ffffb74d", "low|低优先级|ff4a90d9"}));
    got.clear();
    for (TransactionDirection d : TransactionDirection::values())
        got << d.wire() + '|' + d.label() + '|' + QString::number(d.color().rgba(), 16);
    QCOMPARE(got, (QStringList{"expense|支出|ffe53935", "income|收入|ff6ecb62", "transfer|转账|ff4a90d9"}));
    got.clear();
    for (TransactionType t : TransactionType::values())
        got << t.wire() + '|' + t.label();
    QCOMPARE(got, (QStringList{"business|商务", "social|社交", "daily|日常", "gift|礼物", "other|其他", "transfer|转账"}));
    got.clear();
    for (RelationEdgeType r : RelationEdgeType::values())
        got << r.wire() + '|' + r.label() + '|' + QString::number(r.color().rgba(), 16);
    QCOMPARE(got, (QStringList{"my_relation|我的联系人|ff4a90d9", "friend|朋友|ff4caf50", "colleague|同事|ff2196f3",
                               "relative|亲属|ffff9800", "classmate|同学|ff9c27b0", "client|客户|fff44336",
                               "partner|合作伙伴|ff00bcd4", "referrer|介绍人|ff795548", "other|其他|ff607d8b"}));
    // toString() uses the constant's name, inProgress, where wire() gives in_progress. Parsing
    // code must not mix the two.
    QCOMPARE(TaskStatus(TaskStatus::inProgress).toString(), QStringLiteral("TaskStatus.inProgress"));
    QCOMPARE(RelationEdgeType(RelationEdgeType::myRelation).toString(), QStringLiteral("RelationEdgeType.myRelation"));
    QCOMPARE(toString(SyncStatus::syncing), QStringLiteral("SyncStatus.syncing"));
    QCOMPARE(toString(OnboardingStepKind::contactEntry), QStringLiteral("OnboardingStepKind.contactEntry"));
}

// Unlike the fields read through a record, tryParse accepts exact wire values and nothing near
// them. "other" is a defined value, so getting it differs from getting no result.
void TstRecords::relationEdgeTypeTryParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // empty = none
    QTest::newRow("my_relation") << "my_relation" << "RelationEdgeType.myRelation";
    QTest::newRow("friend") << "friend" << "RelationEdgeType.friend";
    QTest::newRow("other") << "other" << "RelationEdgeType.other";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("constant name is not the wire value") << "myRelation" << "";
    QTest::newRow("case differs") << "Friend" << "";
    QTest::newRow("undefined") << "enemy" << "";
}

void TstRecords::relationEdgeTypeTryParse()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const auto parsed = RelationEdgeType::tryParse(text);
    // No result becomes a null QString, which compares equal to the empty text in the table.
    QCOMPARE(parsed ? parsed->toString() : QString(), expected);
    // The Json overload is checked with null. It does not depend on the row, so it simply repeats
    // with each one.
    QVERIFY(!RelationEdgeType::tryParse(Json()).has_value());
}

// An absent initial balance reads as 0, while an absent current balance stays empty, so callers
// can tell "unknown" from "zero".
void TstRecords::accountDefaults()
{
    const Account bare(Json{{"id", "a1"}, {"name", "钱包"}});
    QCOMPARE(bare.accountType(), QStringLiteral("cash"));
    QCOMPARE(bare.initialBalance(), 0.0);
    QVERIFY(!bare.balance().has_value());
    QVERIFY(!bare.personId().has_value());
    // Amounts may come as text or as whole numbers: "12.5" reads as 12.5 and 3 as 3.0.
    const Account full(Json{{"account_type", "bank"}, {"initial_balance", "12.5"}, {"balance", 3},
                            {"initial_date", "2024-01-01"}, {"person_id", "p1"}});
    QCOMPARE(full.accountType(), QStringLiteral("bank"));
    QCOMPARE(full.initialBalance(), 12.5);
    QCOMPARE(full.balance(), std::optional<double>(3.0));
    QCOMPARE(full.initialDate()->date(), QDate(2024, 1, 1));
    QCOMPARE(full.personId(), std::optional<QString>("p1"));
}

void TstRecords::personContacts_data()
{
    QTest::addColumn<Json>("contacts");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("text is no list") << Json("13800000000") << QStringList{};
    // A null Json in this column stands for a record without the key; the test then leaves
    // "contacts" out.
    QTest::newRow("absent") << Json() << QStringList{};
    // An entry without a type counts as a phone, and type names are put in lower case, so "WeChat"
    // becomes "wechat".
    QTest::newRow("objects")
        << Json::array({Json{{"type", "email"}, {"value", "a@b.c"}}, Json{{"value", "123"}},
                        Json{{"type", "WeChat"}, {"value", "wx"}}})
        << QStringList{"email=a@b.c", "phone=123", "wechat=wx"};
    // Elements that are not objects become phone entries, and the number 42 is turned into text.
    QTest::newRow("bare element is a phone") << Json::array({"139", 42}) << QStringList{"phone=139", "phone=42"};
}

void TstRecords::personContacts()
{
    QFETCH(Json, contacts);
    QFETCH(QStringList, entries);
    Json json{{"id", "p1"}, {"name", "李四"}};
    if (!contacts.is_null())
        json["contacts"] = contacts;
    const Person p(json);
    QStringList got;
    for (const ContactEntry &e : p.contactEntries())
        got << e.type + '=' + e.value;
    QCOMPARE(got, entries);
    // contacts() is an array even when the input was text or absent, so callers can loop over it
    // without checking its kind.
    QCOMPARE(p.contacts().is_array(), true);
    QCOMPARE(p.contacts().size(), contacts.is_array() ? contacts.size() : 0);
}

void TstRecords::recordsKeepUnknownKeys()
{
    const Json sent{{"id", "t1"}, {"title", "Plan"}, {"future_field", Json{{"a", 1}}}, {"status", "Pending"}};
    const Task task(sent);
    // Keys keep the order they were sent in; sorted order would put future_field first.
    QCOMPARE(task.keys(), (std::vector<std::string>{"id", "title", "future_field", "status"}));
    QCOMPARE(task["future_field"], sent["future_field"]);
    // The stored status itself is normalised from "Pending" to "pending", so later reads of the
    // raw field see the wire value.
    QCOMPARE(task["status"], Json("pending"));
    QCOMPARE(task.title(), QStringLiteral("Plan"));
    // The number 1 counts as true for a flag.
    const PersonRelation rel(Json{{"person_id", "a"}, {"related_person_id", "b"}, {"is_mutual", 1}});
    QVERIFY(rel.isMutual());
    QCOMPARE(Budget(Json{{"amount", "99.5"}}).amount(), 99.5);
    // An empty parent id means no parent, the same as a missing one.
    QCOMPARE(TransactionCategory(Json{{"parent_id", ""}}).parentId(), std::optional<QString>());
}

// No window is created, so a core application without a display connection is enough.
QTEST_GUILESS_MAIN(TstRecords)
#include "tst_records.moc"
