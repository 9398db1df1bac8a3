// The people tab at a narrow, a middle and a wide window (600, 1024, 1920):
// the list in the main screen, the editor of an existing person and the
// profile, rendered into PNGs for a look (people/look_<page>_<width>.png
// under $TALLYMERE_SHOTS_DIR, else <build>/shots). The editor and the
// profile keep the window's padding and, on the wide window, the content
// width limit; the list rows are limited too; the keyboard focus is drawn
// and Tab goes through the editor's fields in reading order.

#include "people_fixture.h"

#include "screens/main_screen.h"
#include "screens/people/person_detail_screen.h"
#include "screens/people/person_list_screen.h"
#include "screens/people/person_profile_screen.h"

#include "config/ui_config.h"
#include "controls/form_field.h"
#include "screens/people/person_list_view.h"

#include <QApplication>
#include <QLineEdit>

using namespace People;

class TstPeopleLook : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> _http;
    std::unique_ptr<Fixture> _f;

    Json existing() const
    {
        Json me = person("me", "王小明", "客户", "星云科技", "总监");
        me["contacts"] = Json::parse(R"([{"type":"phone","value":"138 0000 1111"},{"type":"email","value":"x@y.cn"}])");
        me["tags"] = "重要客户,同学";
        me["notes"] = "喜欢喝茶";
        me["value_score"] = 80;
        return me;
    }

    void serve()
    {
        const Json me = existing();
        _http->on("GET", QStringLiteral("/persons/me"), ScriptedHttpServer::json(200, me));
        _http->on("GET", QStringLiteral("/person-relations/"),
                  ScriptedHttpServer::json(200, Json::parse(R"([{"id":"r1","person_id":"me","related_person_id":"p2","relation_type":"同事","relation_label":"老同事"},
                                                                {"id":"r2","person_id":"p3","related_person_id":"me","relation_type":"朋友"}])")));
        _http->on("GET", QStringLiteral("/persons/"),
                  ScriptedHttpServer::json(200, page({me, person("p2", "李雷", "同事", "海风贸易", "经理"),
                                                      person("p3", "韩梅梅", "朋友"), person("p4", "张三", "家人"),
                                                      person("p5", "李四", "客户", "远山设计")})));
        _http->on("GET", QStringLiteral("/tasks/"),
                  ScriptedHttpServer::json(200, Json::parse(R"([{"id":"t1","title":"帮忙看合同","status":"pending"},
                                                                {"id":"t3","title":"还书","status":"completed"}])")));
        _http->on("GET", QStringLiteral("/transactions/"),
                  ScriptedHttpServer::json(200, Json::parse(R"([{"id":"m1","direction":"expense","amount":88.5,"description":"请吃饭","date":"2024-06-25"}])")));
        _http->on("GET", QStringLiteral("/accounts/"), ScriptedHttpServer::json(200, Json::array()));
    }

private slots:
    void init()
    {
        _http = std::make_unique<ScriptedHttpServer>();
    }
    void cleanup()
    {
        _f.reset();
        _http.reset();
    }

    void peopleTab_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("600") << 600 << 900;
        QTest::newRow("1024") << 1024 << 768;
        QTest::newRow("1920") << 1920 << 1080;
    }

    void peopleTab()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        _f = std::make_unique<Fixture>(_http->baseUrl(), QSize(width, height));
        serve();
        _f->signIn();
        const QString w = QString::number(width);

        auto *main = _f->push(new MainScreen(_f->context), QStringLiteral("/home"));
        main->selectTab(1);
        auto *list = qobject_cast<PersonListScreen *>(main->tabScreen(1));
        QVERIFY(list);
        QTRY_COMPARE(list->content(), PersonListScreen::Content::List);
        _f->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_f->window.get()));
        const UiConfig ui(width);
        PersonListView *view = list->listView();
        view->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(view->hasFocus());
        QVERIFY(saveShot(_f->window.get(), QStringLiteral("look_list_") + w));
        // The list: rows to the edges, held to the limit on a wide window.
        QVERIFY(view->width() <= std::max(ui.contentLimit(), list->width()));
        if (ui.constrainsContent())
            QCOMPARE(view->width(), ui.contentLimit());

        auto *editor = _f->push(new PersonDetailScreen(_f->context, existing()));
        QTRY_VERIFY(!editor->relationsLoading() && !editor->linkedLoading() && !editor->allPersons().isEmpty());
        editor->nameField()->lineEdit()->setFocus(Qt::TabFocusReason);
        QVERIFY(saveShot(_f->window.get(), QStringLiteral("look_editor_") + w));
        // The fields keep the padding and stop at the content limit.
        QWidget *name = editor->nameField();
        const int fieldWidth = name->width();
        QVERIFY2(fieldWidth <= ui.contentLimit(), qPrintable(QString::number(fieldWidth)));
        QVERIFY(name->mapTo(editor, QPoint(0, 0)).x() >= ui.getPadding());
        if (ui.constrainsContent()) {
            // Centred in the form page (the scroll area's page, beside its bar).
            QWidget *page = editor->findChild<QWidget *>(QStringLiteral("personDetailForm"));
            QCOMPARE(name->mapTo(page, QPoint(0, 0)).x(), (page->width() - ui.contentLimit()) / 2);
        }
        // Tab: name, company, title, in reading order.
        editor->nameField()->lineEdit()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(_f->window->focusWidget(), Qt::Key_Tab);
        QCOMPARE(_f->window->focusWidget(), editor->companyField()->lineEdit());
        QTest::keyClick(_f->window->focusWidget(), Qt::Key_Tab);
        QCOMPARE(_f->window->focusWidget(), editor->titleField()->lineEdit());
        // "保存" is the last stop: Shift+Tab from it goes back into the form.
        editor->saveButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(editor->saveButton(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(editor->findChild<QWidget *>(QStringLiteral("personDetailForm"))->isAncestorOf(_f->window->focusWidget()));
        _f->stack->pop();
        TestWait::settle();

        auto *profile = _f->push(new PersonProfileScreen(_f->context, existing()));
        QTRY_VERIFY(!profile->isLoading());
        QVERIFY(saveShot(_f->window.get(), QStringLiteral("look_profile_") + w));
    }
};

QTEST_MAIN(TstPeopleLook)
#include "tst_people_look.moc"
