#include "screens/money/transaction_list_view.h"

#include "config/ui_config.h"
#include "screens/money/transaction_list_delegate.h"
#include "screens/money/transaction_list_model.h"

TransactionListView::TransactionListView(TransactionListModel *model, QWidget *parent)
    : SwipeListView(parent)
    , m_model(model)
    , m_delegate(new TransactionListDelegate)
{
    setObjectName(QStringLiteral("transactionList"));
    setAccessibleName(QStringLiteral("交易记录"));
    setModel(model);
    setRowDelegate(m_delegate);
    // Every row (the extra last one too) is as tall as the first: a page
    // joining a long list is laid out without asking each row's size.
    setUniformItemSizes(true);
}

bool TransactionListView::isActionRow(int row) const
{
    return m_model->transactionAt(row) != nullptr;
}

void TransactionListView::resizeEvent(QResizeEvent *event)
{
    m_delegate->setFontScale(UiConfig::of(this).fontScale());
    SwipeListView::resizeEvent(event);
}
