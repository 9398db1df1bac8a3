#pragma once

#include "controls/swipe_list_view.h"

class PersonListDelegate;
class PersonListModel;

// The list of the people tab: a SwipeListView (swipe actions "修改" and
// "删除" on person rows and on the context menu, pull to refresh, near the
// end, keyboard) over PersonListModel, painted by PersonListDelegate.
// Section rows and the extra last row are not action rows.
class PersonListView : public SwipeListView {
    Q_OBJECT
public:
    PersonListView(PersonListModel *model, QWidget *parent = nullptr);

    PersonListDelegate *delegate() const { return m_delegate; }
    PersonListModel *personModel() const { return m_model; }

    bool isActionRow(int row) const override;

private:
    PersonListModel *m_model;
    PersonListDelegate *m_delegate;
};
