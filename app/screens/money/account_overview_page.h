#pragma once

#include "models/account.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <QCoroTask>

class AppContext;
class QLabel;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;
class SwipeListView;

// "账户明细": the user's accounts with their balances (the service's) and
// their total, one painted card per account; a card opens the account's
// statement, its swipe actions (and context menu) are "编辑" and "删除".
// The bar's "+" adds an account, its refresh button (and F5, pull) reloads.
class AccountOverviewPage : public QWidget {
    Q_OBJECT
public:
    enum class Content { Busy, Empty, List };

    explicit AccountOverviewPage(AppContext &ctx, QWidget *parent = nullptr);

    Content content() const { return m_content; }
    const QList<Account> &accounts() const { return m_accounts; }
    QLabel *totalLabel() const { return m_total; }
    SwipeListView *listView() const { return m_view; }
    QStandardItemModel *model() const { return m_model; }

    QCoro::Task<void> load();
    QCoro::Task<void> openForm(std::optional<Account> account);
    QCoro::Task<void> deleteAccount(Account account);
    QCoro::Task<void> openStatement(Account account);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void show(const QList<Account> &accounts);
    void setContent(Content content);
    QHash<QString, QString> personNames() const;

    AppContext &m_ctx;
    QList<Account> m_accounts;
    Content m_content = Content::Busy;
    bool m_firstShown = false;
    QStackedWidget *m_area;
    QStackedWidget *m_listArea;
    QLabel *m_total;
    QWidget *m_empty;
    SwipeListView *m_view;
    QStandardItemModel *m_model;
};
