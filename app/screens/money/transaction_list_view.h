#pragma once

#include "controls/swipe_list_view.h"

class TransactionListDelegate;
class TransactionListModel;

// The list of the money tab: a SwipeListView over TransactionListModel
// painted by TransactionListDelegate. Transaction rows carry the actions
// "修改" (0) and "删除" (1); the extra last row (more pages) does not.
class TransactionListView : public SwipeListView {
    Q_OBJECT
public:
    explicit TransactionListView(TransactionListModel *model, QWidget *parent = nullptr);

    TransactionListDelegate *delegate() const { return m_delegate; }
    bool isActionRow(int row) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    TransactionListModel *m_model;
    TransactionListDelegate *m_delegate;
};
