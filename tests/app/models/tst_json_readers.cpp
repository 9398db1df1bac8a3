/*
 * Qt Test cases that pin down how loosely typed JSON values become text, flags, numbers, dates and
 * lists, and how JsonModel and dumpJson behave. For most tests a slot ending in _data fills a
 * table, then QTest calls the slot without that suffix once per row, and QFETCH pulls the row's
 * columns by name. The rows thus act as the contract: which inputs convert, and which give the
 * fallback or an empty result. The slots without a table run straight through fixed checks. The
 * class has no data members, so the slots share no state and can run singly.
 */
#include "models/json.h"
#include "models/model.h"
#include "utils/zh_date_format.h"

#include "json_qtest.h"

#include <QTest>

// addColumn and QFETCH handle cell types through Qt's meta-type system, so the types Qt does not
// know are declared here, at global scope and ahead of their first use in a table.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<double>)

class TstJsonReaders : public QObject {
    Q_OBJECT

private slots:
    // QTest pairs the two slots purely by name. Renaming one without the other leaves the test
    // without its table, and its QFETCH calls then fail.
    void textReader_data();
    void textReader();
    void textOrNullReader_data();
    void textOrNullReader();
    void boolReader_data();
    void boolReader();
    void doubleReaders_data();
    void doubleReaders();
    void dateReader_data();
    void dateReader();
    void listReader();
    void normalizeEnumFields_data();
    void normalizeEnumFields();
    void enumToValue_data();
    void enumToValue();
    void fieldAsString_data();
    void fieldAsString();
    void dumpMatchesTheLibrary_data();
    void dumpMatchesTheLibrary();
    void jsonModelIsAMapThatKeepsOrder();
    void jsonModelCopiesAndIgnoresNonObjects();
    void zhDateHeader_data();
    void zhDateHeader();
};

// Each row streams its cells in the order the columns were added, and QTest checks the cell types
// only at run time. A plain literal such as "fb" is accepted for a QString column.
void TstJsonReaders::textReader_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");
    // QCOMPARE treats a null QString and an empty one as equal, so this row does not tell which of
    // the two jStr returns.
    QTest::newRow("null gives empty") << Json() << QString() << QString();
    QTest::newRow("null gives fallback") << Json() << "fb" << "fb";
    QTest::newRow("integer 0") << Json(0) << "fb" << "0";
    QTest::newRow("integer 12") << Json(12) << QString() << "12";
    QTest::newRow("negative") << Json(-7) << QString() << "-7";
    QTest::newRow("real 12.5") << Json(12.5) << QString() << "12.5";
    // The decimal part shows the value was stored as a real: Json(3.0) reads "3.0", whereas
    // Json(12) reads "12".
    QTest::newRow("whole real keeps .0") << Json(3.0) << QString() << "3.0";
    QTest::newRow("true") << Json(true) << QString() << "true";
    QTest::newRow("false") << Json(false) << QString() << "false";
    QTest::newRow("text untrimmed") << Json(" a ") << QString() << " a ";
    // Among these rows only null selects the fallback. Empty text is a value of its own and comes
    // back as "".
    QTest::newRow("empty text is not null") << Json("") << "fb" << "";
    QTest::newRow("chinese") << Json("张三") << QString() << "张三";
}

void TstJsonReaders::textReader()
{
    QFETCH(Json, value);
    QFETCH(QString, fallback);
    QFETCH(QString, expected);
    QCOMPARE(jStr(value, fallback), expected);
}

// Unlike jStr, this reader turns empty text into no value. A single blank still counts as text,
// since nothing is trimmed before the check.
void TstJsonReaders::textOrNullReader_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("null") << Json() << std::optional<QString>();
    QTest::newRow("empty text") << Json("") << std::optional<QString>();
    QTest::newRow("blank text kept") << Json(" ") << std::optional<QString>(" ");
    QTest::newRow("number") << Json(5) << std::optional<QString>("5");
    QTest::newRow("text") << Json("p1") << std::optional<QString>("p1");
}

void TstJsonReaders::textOrNullReader()
{
    QFETCH(Json, value);
    QFETCH(std::optional<QString>, expected);
    // Compares the optionals themselves, so an empty optional and one holding "" count as
    // different.
    QCOMPARE(jStrOrNull(value), expected);
}

void TstJsonReaders::boolReader_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<bool>("expected");
    // In the rows with a recognised value the fallback is the opposite of the expected result, so
    // a reader that merely returned its fallback would fail them.
    QTest::newRow("true") << Json(true) << false << true;
    QTest::newRow("false with fallback true") << Json(false) << true << false;
    QTest::newRow("number 1") << Json(1) << false << true;
    QTest::newRow("number 2") << Json(2) << false << true;
    QTest::newRow("number 0") << Json(0) << true << false;
    QTest::newRow("real 0.0") << Json(0.0) << true << false;
    QTest::newRow("real 0.5") << Json(0.5) << false << true;
    QTest::newRow("text 1") << Json("1") << false << true;
    QTest::newRow("text true") << Json("true") << false << true;
    QTest::newRow("text 0") << Json("0") << true << false;
    QTest::newRow("text false") << Json("false") << true << false;
    // Unrecognised text is tried with both fallbacks to show that the result follows the fallback.
    // Matching is exact: "TRUE" and " 1" are not recognised either.
    QTest::newRow("text yes -> fallback") << Json("yes") << false << false;
    QTest::newRow("text yes -> fallback true") << Json("yes") << true << true;
    QTest::newRow("text TRUE is not exact") << Json("TRUE") << false << false;
    QTest::newRow("text ' 1' is not trimmed") << Json(" 1") << false << false;
    QTest::newRow("null default") << Json() << false << false;
    QTest::newRow("null reads active") << Json() << true << true;
    QTest::newRow("list -> fallback") << Json::array({1}) << true << true;
}

void TstJsonReaders::boolReader()
{
    QFETCH(Json, value);
    QFETCH(bool, fallback);
    QFETCH(bool, expected);
    QCOMPARE(jBool(value, fallback), expected);
}

// One table serves two readers. Where jDoubleOrNull gives no value, jDouble gives 0.0, so only the
// former can tell a real zero from unusable input.
void TstJsonReaders::doubleReaders_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<double>("expected");
    QTest::addColumn<std::optional<double>>("expectedOrNull");
    QTest::newRow("integer") << Json(3) << 3.0 << std::optional<double>(3.0);
    QTest::newRow("real") << Json(-0.25) << -0.25 << std::optional<double>(-0.25);
    QTest::newRow("text 12.5") << Json("12.5") << 12.5 << std::optional<double>(12.5);
    // Surrounding blanks are tolerated here, in contrast to jBool, which does not recognise " 1".
    QTest::newRow("text with blanks") << Json(" 7 ") << 7.0 << std::optional<double>(7.0);
    QTest::newRow("text exponent") << Json("1e3") << 1000.0 << std::optional<double>(1000.0);
    QTest::newRow("text abc") << Json("abc") << 0.0 << std::optional<double>();
    QTest::newRow("empty text") << Json("") << 0.0 << std::optional<double>();
    QTest::newRow("grouped digits are not a number") << Json("1,000") << 0.0 << std::optional<double>();
    QTest::newRow("null") << Json() << 0.0 << std::optional<double>();
    QTest::newRow("bool") << Json(true) << 0.0 << std::optional<double>();
}

void TstJsonReaders::doubleReaders()
{
    QFETCH(Json, value);
    QFETCH(double, expected);
    QFETCH(std::optional<double>, expectedOrNull);
    // QCOMPARE on two doubles allows a tiny relative difference, while the optionals on the next
    // line are compared exactly.
    QCOMPARE(jDouble(value), expected);
    QCOMPARE(jDoubleOrNull(value), expectedOrNull);
}

void TstJsonReaders::dateReader_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<QDateTime>("expected"); // invalid = none
    const Qt::TimeSpec utc = Qt::UTC;
    QTest::newRow("date alone is local midnight") << Json("2024-03-05") << QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime);
    QTest::newRow("local date-time") << Json("2024-03-05T14:07:09") << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::LocalTime);
    // The fraction is cut to whole milliseconds: .123456 becomes 123 ms.
    QTest::newRow("blank separator, fraction") << Json("2024-03-05 14:07:09.123456") << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123), Qt::LocalTime);
    QTest::newRow("utc Z") << Json("2024-03-05T14:07:09Z") << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), utc);
    // An offset is resolved to UTC: 14:07:09 at +08:00 is 06:07:09 UTC. In the next row 00:30 at
    // -01:30 moves forward to 02:00 UTC.
    QTest::newRow("offset") << Json("2024-03-05T14:07:09+08:00") << QDateTime(QDate(2024, 3, 5), QTime(6, 7, 9), utc);
    QTest::newRow("offset without colon") << Json("2024-03-05T00:30:00-0130") << QDateTime(QDate(2024, 3, 5), QTime(2, 0), utc);
    QTest::newRow("minutes only") << Json("2024-03-05T14:07") << QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::LocalTime);
    QTest::newRow("empty text") << Json("") << QDateTime();
    QTest::newRow("not a date") << Json("tomorrow") << QDateTime();
    QTest::newRow("impossible day") << Json("2024-02-30") << QDateTime();
    QTest::newRow("trailing garbage") << Json("2024-03-05x") << QDateTime();
    // The number is read through its digits, 20240305 as year 2024, month 03, day 05. The next
    // row's 12 has too few digits to form a date.
    QTest::newRow("number as compact date") << Json(20240305) << QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime);
    QTest::newRow("small number") << Json(12) << QDateTime();
    QTest::newRow("null") << Json() << QDateTime();
}

void TstJsonReaders::dateReader()
{
    QFETCH(Json, value);
    QFETCH(QDateTime, expected);
    const std::optional<QDateTime> got = jDate(value);
    // Rows without a date end here, because the checks below dereference the optional.
    if (!expected.isValid()) {
        QVERIFY(!got.has_value());
        return;
    }
    QVERIFY(got.has_value());
    // QDateTime equality compares instants, so a UTC result could equal a local one. The time spec
    // is checked separately to catch a value in the wrong zone form.
    QCOMPARE(got->timeSpec(), expected.timeSpec());
    QCOMPARE(*got, expected);
}

void TstJsonReaders::listReader()
{
    const Json mixed = Json::array({"a", "", 3, nullptr, 2.5, true});
    // Empty text is dropped, but a null entry stays as the word "null". The extra parentheses keep
    // the macro from splitting the braced list at its commas.
    QCOMPARE(jStrList(mixed), (QStringList{"a", "3", "null", "2.5", "true"}));
    // Anything but a list gives an empty result; text holding commas is not split.
    QVERIFY(jStrList(Json("a,b")).isEmpty());
    QVERIFY(jStrList(Json()).isEmpty());
    QVERIFY(jStrList(Json::object({{"a", 1}})).isEmpty());
}

void TstJsonReaders::normalizeEnumFields_data()
{
    QTest::addColumn<Json>("input");
    QTest::addColumn<Json>("expected");
    QTest::newRow("status lowered, rest kept")
        << Json{{"id", "T1"}, {"status", "Completed"}, {"title", "Buy MILK"}}
        << Json{{"id", "T1"}, {"status", "completed"}, {"title", "Buy MILK"}};
    // Keys are matched with their case, so "Type" is not taken for "type" and its value "GIFT"
    // stays as it is.
    QTest::newRow("numeric priority stays a number")
        << Json{{"priority", 2}, {"Type", "GIFT"}} << Json{{"priority", 2}, {"Type", "GIFT"}};
    // The category and urgency values keep their capitals, while the other seven are lowered.
    QTest::newRow("every enum key")
        << Json{{"status", "A"}, {"priority", "B"}, {"importance", "C"}, {"direction", "D"}, {"type", "E"},
                {"category", "F"}, {"period", "G"}, {"recurrence_pattern", "H"}, {"urgency", "URGENT"}}
        << Json{{"status", "a"}, {"priority", "b"}, {"importance", "c"}, {"direction", "d"}, {"type", "e"},
                {"category", "F"}, {"period", "g"}, {"recurrence_pattern", "h"}, {"urgency", "URGENT"}};
    QTest::newRow("null and list untouched")
        << Json{{"status", nullptr}, {"category", Json::array({"A"})}}
        << Json{{"status", nullptr}, {"category", Json::array({"A"})}};
    QTest::newRow("not an object") << Json::array({1, 2}) << Json::array({1, 2});
}

void TstJsonReaders::normalizeEnumFields()
{
    QFETCH(Json, input);
    QFETCH(Json, expected);
    const Json before = input;
    // The leading :: is required: inside this slot the plain name means the slot itself, which
    // hides the function under test.
    const Json out = ::normalizeEnumFields(input);
    QCOMPARE(out, expected);
    QCOMPARE(input, before); // the argument is not changed
    if (out.is_object()) {
        // key order kept
        auto a = out.begin();
        // QCOMPARE above returns from the slot on a mismatch, so both objects have equally many
        // keys here and a cannot run past its end.
        for (auto b = expected.begin(); b != expected.end(); ++a, ++b)
            QCOMPARE(a.key(), b.key());
    }
}

// Null and empty text both give the default, other text is lowered, and a number becomes its
// digits.
void TstJsonReaders::enumToValue_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("null") << Json() << "pending";
    QTest::newRow("upper") << Json("In_Progress") << "in_progress";
    QTest::newRow("empty") << Json("") << "pending";
    QTest::newRow("number") << Json(2) << "2";
}

void TstJsonReaders::enumToValue()
{
    QFETCH(Json, value);
    QFETCH(QString, expected);
    QCOMPARE(::enumToValue(value, QStringLiteral("pending")), expected);
}

void TstJsonReaders::fieldAsString_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<QString>("expected");
    // Empty entries are skipped before joining, so no doubled separator appears: "x", "", "y"
    // gives "x, y". If nothing remains, as in the next two rows, the fallback is used.
    QTest::newRow("list joined") << Json::array({"x", "", "y"}) << "x, y";
    QTest::newRow("empty list") << Json::array() << "fb";
    QTest::newRow("list of empties") << Json::array({""}) << "fb";
    QTest::newRow("null") << Json() << "fb";
    QTest::newRow("empty text") << Json("") << "fb";
    QTest::newRow("number") << Json(7) << "7";
    QTest::newRow("text") << Json("a, b") << "a, b";
}

void TstJsonReaders::fieldAsString()
{
    QFETCH(Json, value);
    QFETCH(QString, expected);
    QCOMPARE(::fieldAsString(value, QStringLiteral("fb")), expected);
}

// There is no expected column, since the library's own output serves as the reference for each
// row.
void TstJsonReaders::dumpMatchesTheLibrary_data()
{
    QTest::addColumn<Json>("value");
    QTest::newRow("empty list") << Json::array();
    QTest::newRow("ascii texts") << Json::array({"a", "b c", ""});
    QTest::newRow("chinese texts") << Json::array({"同学", "篮球😀"});
    QTest::newRow("quote and backslash") << Json::array({"say \"hi\"", "C:\\x"});
    // The explicit length 5 keeps the embedded NUL and the x after it; built from the literal
    // alone, the string would end at "nul".
    QTest::newRow("control characters") << Json::array({"line\nbreak", std::string("nul\0x", 5), "\x7f"});
    QTest::newRow("invalid utf-8") << Json::array({std::string("bad\xff\xfe"), std::string("\xe5\x90")});
    QTest::newRow("overlong and surrogate") << Json::array({std::string("\xc0\xaf"), std::string("\xed\xa0\x80")});
    QTest::newRow("integers") << Json::array({1, -2, 1234567890123LL});
    QTest::newRow("mixed with real") << Json::array({"a", 1.5});
    QTest::newRow("nested") << Json::array({Json::array({"a"}), Json{{"k", "v"}}});
    QTest::newRow("null and bool") << Json::array({nullptr, true});
    QTest::newRow("object") << Json{{"type", "time"}, {"time", "08:30"}};
}

void TstJsonReaders::dumpMatchesTheLibrary()
{
    QFETCH(Json, value);
    // The reference is compact output (-1) with non-ASCII text left unescaped (false). The replace
    // handler substitutes invalid UTF-8; the default strict handler would throw on those rows.
    QCOMPARE(dumpJson(value), value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void TstJsonReaders::jsonModelIsAMapThatKeepsOrder()
{
    JsonModel m(Json{{"z", 1}, {"a", 2}});
    m.set("m", "x");
    // Insertion order, not alphabetical order: z and a from the source object, then m, which set
    // appended.
    QCOMPARE(m.keys(), (std::vector<std::string>{"z", "a", "m"}));
    QCOMPARE(m["a"], Json(2));
    QVERIFY(m["missing"].is_null());
    QCOMPARE(m.remove("z"), Json(1));
    QVERIFY(m.remove("z").is_null());
    // Leaves a and m. The count also proves that reading "missing" above did not insert a key,
    // which would have made it 3.
    QCOMPARE(m.size(), std::size_t(2));
    // integers and reals stay distinct through the map
    m.set("int", 3);
    m.set("real", 3.0);
    QVERIFY(m["int"].is_number_integer());
    QVERIFY(m["real"].is_number_float());
    const Json &asJson = m;
    // The model is passed on as a plain Json. Its text confirms the order after the removal and
    // that 3 and 3.0 are still written differently.
    QCOMPARE(dumpJson(asJson), std::string(R"({"a":2,"m":"x","int":3,"real":3.0})"));
}

void TstJsonReaders::jsonModelCopiesAndIgnoresNonObjects()
{
    Json source{{"id", "1"}};
    JsonModel m(source);
    // Changing the source after construction must not reach the model, which proves that it holds
    // its own copy.
    source["id"] = "changed";
    QCOMPARE(m.id(), QStringLiteral("1"));
    QVERIFY(JsonModel(Json::array({1})).isEmpty());
    QVERIFY(JsonModel(Json()).isEmpty());
    QVERIFY(JsonModel::asMap(Json(5)).is_object());
    QVERIFY(JsonModel(Json{{"x", 1}}).isActive()); // absent is_active reads as active
    // The flag is stored as the number 0 and still reads as inactive, so a boolean is not
    // required.
    QVERIFY(!JsonModel(Json{{"is_active", 0}}).isActive());
}

void TstJsonReaders::zhDateHeader_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tuesday") << QDate(2024, 3, 5) << QStringLiteral("2024-03-05 周二");
    QTest::newRow("monday") << QDate(2024, 3, 4) << QStringLiteral("2024-03-04 周一");
    QTest::newRow("sunday") << QDate(2024, 3, 10) << QStringLiteral("2024-03-10 周日");
    // The year is written without padding, 987 rather than 0987.
    QTest::newRow("small year, no leading zeros") << QDate(987, 12, 31) << QStringLiteral("987-12-31 周一");
}

void TstJsonReaders::zhDateHeader()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    // The late hour guards the date: west of Greenwich, a detour through UTC would turn 23:59
    // local time into the following day.
    QCOMPARE(::zhDateHeader(QDateTime(date, QTime(23, 59))), expected);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstJsonReaders)
#include "tst_json_readers.moc"
