// The shared swipe list: a row's "修改" and "删除" reached by a click on the
// revealed action, the Delete key and the keyboard's context menu (the menu
// key or Shift+F10, the road a screen-reader user takes), each signalled by
// name; a reset of the model closes shown actions.

#include "controls/swipe_list_view.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTimer>
#include <QtTest>

namespace {

// Picks `text` from the context menu as soon as it is open.
void chooseFromMenu(const QString &text, QStringList *offered)
{
    // Must be called before the key press that opens the menu. The caller reads the list right
    // after that press, so the zero timer has to fire while the press is still being handled,
    // inside the menu's event loop. The list is captured by pointer and must outlive the timer.
    QTimer::singleShot(0, [text, offered] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // The names are collected in a pass of their own, because the search below returns as soon
        // as it finds its entry.
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                *offered << action->text();
        }
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                // Chosen with Return on the active entry, as a keyboard user would, instead of
                // triggering the action directly.
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        // Without a matching entry the menu is closed, so that the test can go on and fail on its
        // checks instead of hanging in an open menu.
        menu->close();
    });
}

} // namespace

// Runs each case against a fresh three-row model and a visible view, both made in init() and
// dropped in cleanup(), so no revealed row or current index carries over.
class TestSwipeListView : public QObject {
    Q_OBJECT

    std::unique_ptr<QStringListModel> _model;
    // Declared after the model so that it is destroyed first: the view only points at the model.
    // cleanup() keeps the same order.
    std::unique_ptr<SwipeListView> _view;

private slots:
    void init()
    {
        _model = std::make_unique<QStringListModel>(QStringList{"甲", "乙", "丙"});
        _view = std::make_unique<SwipeListView>();
        _view->setModel(_model.get());
        _view->setRowDelegate(new SwipeRowDelegate);
        _view->resize(400, 300);
        _view->show();
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    }
    void cleanup()
    {
        _view.reset();
        _model.reset();
    }

    void actionsByName_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("action");
        QTest::newRow("click on 修改") << "click" << int(SwipeListView::Edit);
        QTest::newRow("click on 删除") << "click" << int(SwipeListView::Delete);
        QTest::newRow("Delete key") << "delete key" << int(SwipeListView::Delete);
        QTest::newRow("menu key, 修改") << "menu key" << int(SwipeListView::Edit);
        QTest::newRow("Shift+F10, 删除") << "shift+f10" << int(SwipeListView::Delete);
    }
    void actionsByName()
    {
        QFETCH(QString, how);
        QFETCH(int, action);
        QSignalSpy edits(_view.get(), &SwipeListView::editRequested);
        QSignalSpy deletes(_view.get(), &SwipeListView::deleteRequested);
        // The middle row, so that a signal wrongly naming the first or the last row is noticed.
        const int row = 1;
        const QString text = action == SwipeListView::Edit ? QStringLiteral("修改") : QStringLiteral("删除");
        QStringList offered;
        if (how == QLatin1String("click")) {
            _view->revealActions(row);
            const QRect rect = _view->visualRect(_model->index(row));
            // Asks the delegate where the buttons lie when fully open (1.0) and clicks the middle
            // of one, so the test does not depend on fixed pixel positions.
            const SwipeRowDelegate::Split split =
                SwipeRowDelegate::split(rect, 1.0, _view->rowDelegate()->actionsShare());
            const QRect target = action == SwipeListView::Edit ? split.edit : split.remove;
            QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, target.center());
        } else {
            _view->setFocus();
            // Home and then Down leads to row 1 whatever the current index was when the focus
            // arrived.
            QTest::keyClick(_view.get(), Qt::Key_Home); // the first row
            QTest::keyClick(_view.get(), Qt::Key_Down);
            QCOMPARE(_view->currentIndex().row(), row);
            if (how == QLatin1String("delete key")) {
                QTest::keyClick(_view.get(), Qt::Key_Delete);
            } else {
                chooseFromMenu(text, &offered);
                if (how == QLatin1String("menu key"))
                    QTest::keyClick(_view.get(), Qt::Key_Menu);
                else
                    QTest::keyClick(_view.get(), Qt::Key_F10, Qt::ShiftModifier);
                // Checks the wording and the order of the whole menu, not just the entry that was
                // picked; separators were skipped while collecting.
                QCOMPARE(offered, (QStringList{"修改", "删除", "刷新"}));
            }
        }
        QSignalSpy &expected = action == SwipeListView::Edit ? edits : deletes;
        QSignalSpy &other = action == SwipeListView::Edit ? deletes : edits;
        // Exactly one signal must arrive, with the row as its first argument, and none of the
        // other kind. Afterwards no row may be left open (-1), even when a click on a revealed
        // action started it.
        QTRY_COMPARE(expected.count(), 1);
        QCOMPARE(expected.first().first().toInt(), row);
        QCOMPARE(other.count(), 0);
        QCOMPARE(_view->revealedRow(), -1);
    }

    void resetClosesShownActions()
    {
        _view->revealActions(2);
        QCOMPARE(_view->revealedRow(), 2);
        // setStringList() resets the model. Row 2 no longer exists in a one-row list, so a
        // remembered index would point past its end.
        _model->setStringList({"丁"}); // row 2 is gone
        QCOMPARE(_view->revealedRow(), -1);
        // A model set later is watched too, the first one no more.
        QStringListModel other(QStringList{"戊", "己"});
        _view->setModel(&other);
        _view->revealActions(1);
        _model->setStringList({"庚"});
        QCOMPARE(_view->revealedRow(), 1);
        // Now the current model is emptied, which leaves no row at all to stay open.
        other.setStringList({});
        QCOMPARE(_view->revealedRow(), -1);
        QVERIFY(!_view->accessibleDescription().isEmpty());
    }
};

QTEST_MAIN(TestSwipeListView)
#include "tst_swipe_list_view.moc"
