// The version record of GET /app/version from the release file.
#include "logic/version_record.h"

#include <QtTest>

using logic::Json;

// Each slot calls versionRecord with the server version 0.6.8 and a different state of the release
// file: absent, complete, or faulty.
class TstLogicVersionRecord : public QObject {
    Q_OBJECT

private slots:
    void withoutAFileTheServersOwnVersion()
    {
        // With no file, the server's version serves as both latest and min. The whole object is
        // compared, so an added default member would fail here too.
        const Json r = logic::versionRecord(std::nullopt, "0.6.8");
        QCOMPARE(r, (Json{{"latest", "0.6.8"}, {"min", "0.6.8"}, {"force", false}, {"notes", ""},
                          {"url", Json::object()}, {"size", Json::object()}}));
    }

    void fileMembersReplaceTheDefaults()
    {
        // Members are filtered inside url as well: "bad" holds a number and is dropped.
        // released_at has no default but is passed through.
        const Json release{{"latest", "0.7.0"}, {"min", "0.6.0"}, {"force", true}, {"notes", "修复若干问题"},
                           {"url", {{"linux", "https://dl.example.com/Tallymere-0.7.0.tar.gz"}, {"bad", 5}}},
                           {"size", {{"linux", 73400320}}}, {"released_at", "2024-03-01"}};
        const QByteArray file = QByteArray::fromStdString(release.dump());
        const Json r = logic::versionRecord(file, "0.6.8");
        QCOMPARE(r["latest"], Json("0.7.0"));
        QCOMPARE(r["min"], Json("0.6.0"));
        QCOMPARE(r["force"], Json(true));
        QCOMPARE(r["notes"], Json("修复若干问题"));
        QCOMPARE(r["url"], (Json{{"linux", "https://dl.example.com/Tallymere-0.7.0.tar.gz"}}));
        QCOMPARE(r["size"]["linux"], Json(73400320));
        QCOMPARE(r["released_at"], Json("2024-03-01"));
    }

    void wrongTypesKeepTheDefaults()
    {
        // An empty latest and the text "true" don't replace the defaults, nor does a url that
        // isn't an object. A plain number is accepted for size.
        const Json r = logic::versionRecord(QByteArray(R"({"latest": "", "force": "true", "size": 123, "url": "x"})"),
                                            "0.6.8");
        QCOMPARE(r["latest"], Json("0.6.8"));
        QCOMPARE(r["force"], Json(false));
        QCOMPARE(r["size"], Json(123));
        QCOMPARE(r["url"], Json::object());

        // Text that isn't JSON yields the defaults, with the reason written to the optional third
        // argument.
        QString problem;
        const Json broken = logic::versionRecord(QByteArray("{not json"), "0.6.8", &problem);
        QCOMPARE(broken["latest"], Json("0.6.8"));
        QVERIFY(!problem.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TstLogicVersionRecord)
#include "tst_logic_version_record.moc"
