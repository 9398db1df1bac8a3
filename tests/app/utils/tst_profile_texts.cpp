// The plain texts of the profile screens: device titles and time lines,
// masked phone numbers, password strength, the letter avatar and the
// password form's checks.

#include "controls/avatar_view.h"
#include "screens/profile/change_password_logic.h"
#include "utils/device_text.h"
#include "utils/password_strength.h"
#include "utils/phone_mask.h"

#include <QtTest>

// Checks the small functions that turn account data into on-screen text, one table of cases per
// function. Qt Test calls each slot ending in `_data` first, then runs the slot of the same name
// once per row. The running slot fetches the row's columns by name and compares the function's
// result with the expected text. A fetched name and type must therefore match the column declared
// in the table. The slots share no state, so rows can be added or reordered freely.
class TestProfileTexts : public QObject {
    Q_OBJECT

private slots:
    void deviceTitles_data()
    {
        // The device is kept as raw JSON so that a missing key, a null and an empty string stay
        // three different inputs.
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<QString>("title");
        QTest::newRow("ios without name") << QByteArray(R"({"device_type":"ios"})") << "iOS";
        QTest::newRow("named") << QByteArray(R"({"device_type":"ios","device_name":"MacBook"})") << "MacBook";
        // An empty name, like the null one below, counts as no name and falls back to the type's
        // title.
        QTest::newRow("empty name") << QByteArray(R"({"device_type":"linux","device_name":""})") << "Linux";
        QTest::newRow("null name") << QByteArray(R"({"device_type":"macos","device_name":null})") << "macOS";
        QTest::newRow("android") << QByteArray(R"({"device_type":"android"})") << "Android";
        QTest::newRow("windows") << QByteArray(R"({"device_type":"windows"})") << "Windows";
        QTest::newRow("web") << QByteArray(R"({"device_type":"web"})") << "Web";
        // A type without a title of its own is passed through as it came; "Unknown" is left for a
        // device with no type at all.
        QTest::newRow("other type unchanged") << QByteArray(R"({"device_type":"harmony"})") << "harmony";
        QTest::newRow("no type") << QByteArray(R"({})") << "Unknown";
        // The title comes back unescaped, so a widget that detects rich text would render the
        // tags.
        QTest::newRow("markup stays text") << QByteArray(R"({"device_name":"<b>家里</b>"})") << "<b>家里</b>";
    }

    void deviceTitles()
    {
        QFETCH(QByteArray, device);
        QFETCH(QString, title);
        QCOMPARE(DeviceText::title(Json::parse(device.toStdString())), title);
    }

    void timeLines_data()
    {
        // The tests run in Asia/Shanghai (UTC+8).
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<QString>("line");
        // 08:30 UTC plus 8 hours is 16:30. Both times are present here, and the last login wins
        // over the creation time.
        QTest::newRow("last login, UTC") << QByteArray(R"({"last_login_at":"2024-05-01T08:30:00Z","created_at":"2023-01-01T00:00:00Z"})")
                                         << "最后登录 2024-05-01 16:30";
        // 23:59:59 plus 8 hours is 07:59:59 on the next day. The seconds are cut off, since
        // rounding would give 08:00.
        QTest::newRow("six-digit fraction with Z") << QByteArray(R"({"last_login_at":"2024-05-01T23:59:59.123456Z"})")
                                                    << "最后登录 2024-05-02 07:59";
        // A time without a zone is taken as local already, so the 8 hours are not added.
        QTest::newRow("local time kept") << QByteArray(R"({"last_login_at":"2024-05-01T08:30:00"})")
                                         << "最后登录 2024-05-01 08:30";
        // 2024 is a leap year: 16:05 on 29 February plus 8 hours is 00:05 on 1 March.
        QTest::newRow("created only") << QByteArray(R"({"last_login_at":null,"created_at":"2024-02-29T16:05:00Z"})")
                                      << "创建于 2024-03-01 00:05";
        QTest::newRow("empty last login") << QByteArray(R"({"last_login_at":"","created_at":"2024-02-29T16:05:00+00:00"})")
                                          << "创建于 2024-03-01 00:05";
        QTest::newRow("neither") << QByteArray(R"({})") << "尚未登录";
        QTest::newRow("unparsable short") << QByteArray(R"({"last_login_at":"昨天"})") << "最后登录 昨天";
        // Month 13 does not parse, so the expected text is the first 16 characters with the T
        // turned into a space.
        QTest::newRow("unparsable long") << QByteArray(R"({"last_login_at":"2024-13-45T99:99:99 garbage"})")
                                         << "最后登录 2024-13-45 99:99";
    }

    void timeLines()
    {
        QFETCH(QByteArray, device);
        QFETCH(QString, line);
        QCOMPARE(DeviceText::timeLine(Json::parse(device.toStdString())), line);
    }

    void masks_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("shown");
        // The first three and last four digits stay and the four between them are starred: 3 + 4 +
        // 4 = 11.
        QTest::newRow("11 digits") << "13812345678" << "138****5678";
        // More than seven digits is not enough to be masked; the number comes back whole.
        QTest::newRow("8 digits unchanged") << "12345678" << "12345678";
        QTest::newRow("5 digits unchanged") << "12345" << "12345";
        QTest::newRow("empty") << "" << "";
    }

    void masks()
    {
        QFETCH(QString, phone);
        QFETCH(QString, shown);
        QCOMPARE(maskPhone(phone), shown);
    }

    void strength_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("word");
        QTest::newRow("empty") << "" << 0 << "";
        QTest::newRow("three letters") << "abc" << 0 << "";
        QTest::newRow("six letters") << "abcdef" << 1 << "弱";
        QTest::newRow("letters and digits") << "abc123" << 2 << "中";
        QTest::newRow("ten with a symbol") << "abcde1234!" << 3 << "强";
        QTest::newRow("capped at 3") << "abcdefgh12!" << 3 << "强";
        // Two characters score 1 although three Latin letters score 0, so the point comes from the
        // kind of character and not from the length.
        QTest::newRow("Chinese counts as other") << "密码" << 1 << "弱";
    }

    void strength()
    {
        QFETCH(QString, password);
        QFETCH(int, score);
        QFETCH(QString, word);
        QCOMPARE(passwordStrength(password), score);
        // The label is looked up from the table's score, not the computed one, so the rows also
        // pin the word for each score from 0 to 3.
        QCOMPARE(passwordStrengthLabel(score), word);
    }

    void avatarLetters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("alice") << "alice" << "A";
        QTest::newRow("no name") << "" << "U";
        // Spaces alone count as no name, so the fallback letter is used instead of a blank avatar.
        QTest::newRow("blank") << "  " << "U";
        QTest::newRow("Chinese") << "张三" << "张";
    }

    void avatarLetters()
    {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QCOMPARE(AvatarView::letterFor(name), letter);
    }

    void passwordChecks_data()
    {
        QTest::addColumn<bool>("phonePath");
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QStringList>("errors"); // old, code, new, confirmation
        // On the password path an empty code is no error, because only the old password is asked
        // for.
        QTest::newRow("fine by password") << false << "old-pw" << "" << "abc123" << "abc123" << QStringList{"", "", "", ""};
        // The spaces around the six digits are tolerated, and the empty old password is ignored on
        // the phone path.
        QTest::newRow("fine by code") << true << "" << " 123456 " << "abc123" << "abc123" << QStringList{"", "", "", ""};
        QTest::newRow("mismatch") << false << "old-pw" << "" << "abc123" << "abc124"
                                  << QStringList{"", "", "", "两次输入不一致"};
        // Both new fields are empty and so equal, yet each is reported as required: emptiness is
        // tested apart from the length and mismatch checks.
        QTest::newRow("all empty") << false << "" << "" << "" << ""
                                   << QStringList{"请输入原密码", "", "请输入新密码", "请输入确认新密码"};
        // The confirmation gets no error because it equals the new password, even though that one
        // is refused as too short.
        QTest::newRow("short, 5-digit code") << true << "" << "12345" << "abc" << "abc"
                                             << QStringList{"", "请输入 6 位验证码", "密码至少 6 位", ""};
    }

    void passwordChecks()
    {
        QFETCH(bool, phonePath);
        QFETCH(QString, oldPassword);
        QFETCH(QString, code);
        QFETCH(QString, newPassword);
        QFETCH(QString, confirmation);
        QFETCH(QStringList, errors);
        // The braces fill the input by position. Four of the five values are strings, so swapping
        // two of them would still compile.
        const ChangePasswordLogic::Errors e =
            ChangePasswordLogic::validate({phonePath, oldPassword, code, newPassword, confirmation});
        // The extra parentheses keep the commas inside the braces from being read as macro
        // arguments.
        QCOMPARE((QStringList{e.oldPassword, e.code, e.newPassword, e.confirmation}), errors);
        // The joined text is empty only when all four errors are, which is exactly when ok() has
        // to be true.
        QCOMPARE(e.ok(), errors.join(QString()).isEmpty());
    }
};

// No GUI application is created, so these tests must not construct widgets; AvatarView is used
// only through its static function.
QTEST_GUILESS_MAIN(TestProfileTexts)
#include "tst_profile_texts.moc"
