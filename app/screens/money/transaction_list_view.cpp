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
