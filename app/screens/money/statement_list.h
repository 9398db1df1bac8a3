#pragma once

#include "screens/money/account_logic.h"

#include <QAbstractListModel>
#include <QRect>
#include <QStyledItemDelegate>

#include <array>
#include <memory>
#include <vector>

// The rows of an account statement shown through a search: the decoded rows
// (shared, never copied per keystroke) and the indexes that match.
class StatementModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit StatementModel(QObject *parent = nullptr);

    void setRows(std::shared_ptr<const std::vector<AccountLogic::StatementRow>> rows);
    // Filters by `search` (category or note, any case).
    void setSearch(const QString &search);
    const AccountLogic::StatementRow &rowAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::shared_ptr<const std::vector<AccountLogic::StatementRow>> m_rows;
    std::vector<int> m_shown;
    QString m_search;
};

// Paints statement lines in six columns: date, item and summary share the
// width left after the three right-aligned amount columns (income green,
// expense red, balance) of equal fixed width. columns() is the one geometry
// function, used for the header row too.
class StatementDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 40;
    static constexpr int kPadding = 12;

    static std::array<QRect, 6> columns(const QRect &row);
    // The width of each amount column for a row of `width`.
    static int amountWidth(int width);

    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
