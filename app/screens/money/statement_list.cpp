/*
 * Holds a statement's rows behind a list model and paints them as a table of six columns. The
 * model keeps the full shared list and a vector of positions that pass the search; a view row is
 * an index into that vector, which rowAt() turns into the real row. The delegate goes past data()
 * and calls rowAt() directly, so it works only on this model. The data() roles serve plain text
 * and screen readers.
 */
#include "screens/money/statement_list.h"

#include "config/theme.h"
#include "controls/row_painter.h"
#include "models/enums.h"

#include <QPainter>

StatementModel::StatementModel(QObject *parent) : QAbstractListModel(parent) {}

// Keeps the current search and applies it to the new rows. A null pointer is allowed and shows an
// empty list.
void StatementModel::setRows(std::shared_ptr<const std::vector<AccountLogic::StatementRow>> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_shown = m_rows ? AccountLogic::filterRows(*m_rows, m_search) : std::vector<int>();
    endResetModel();
}

void StatementModel::setSearch(const QString &search)
{
    // The matching positions are rebuilt from scratch, so the view is told to drop its old indexes
    // before they change.
    beginResetModel();
    m_search = search;
    m_shown = m_rows ? AccountLogic::filterRows(*m_rows, m_search) : std::vector<int>();
    endResetModel();
}

// Unchecked: `row` must be from 0 to rowCount() - 1. With m_shown = {2, 5}, row 1 gives the row at
// position 5. The reference lasts while the model holds this list.
const AccountLogic::StatementRow &StatementModel::rowAt(int row) const
{
    return (*m_rows)[size_t(m_shown[size_t(row)])];
}

int StatementModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant StatementModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const AccountLogic::StatementRow &r = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole: return r.item;
    case Qt::AccessibleTextRole: {
        QStringList parts{r.date, r.item};
        if (!r.summary.isEmpty())
            parts << r.summary;
        // A row is read out as income when its income text is filled, otherwise as an expense.
        parts << (r.income.isEmpty() ? QStringLiteral("支出 ") + r.expense : QStringLiteral("收入 ") + r.income);
        parts << QStringLiteral("余额 ") + r.balance;
        return parts.join(QStringLiteral("，"));
    }
    default: return {};
    }
}

// A width of 500 gives 476 * 15 / 100 = 71. Very narrow rows stay at 56 and very wide ones at 140.
int StatementDelegate::amountWidth(int width)
{
    // Three equal columns, together at most 45 % of the row.
    return std::clamp((width - 2 * kPadding) * 15 / 100, 56, 140);
}

// For a width of 500 the inner width is 476, the amounts take 3 * 71 = 213 and 263 is left. The
// first two columns get 87 each and the third 89, so the division's remainder is not lost.
std::array<QRect, 6> StatementDelegate::columns(const QRect &row)
{
    const QRect inner = row.adjusted(kPadding, 0, -kPadding, 0);
    const int fixed = amountWidth(row.width());
    const int rest = std::max(0, inner.width() - 3 * fixed);
    const int share = rest / 3;
    std::array<QRect, 6> c;
    int x = inner.left();
    for (int i = 0; i < 3; ++i) {
        const int w = i == 2 ? rest - 2 * share : share;
        // The 6 pixels taken off keep a gap between neighbouring texts; x still moves by the full
        // share.
        c[size_t(i)] = QRect(x, row.top(), std::max(0, w - 6), row.height());
        x += w;
    }
    for (int i = 3; i < 6; ++i) {
        c[size_t(i)] = QRect(x, row.top(), fixed, row.height());
        x += fixed;
    }
    return c;
}

QSize StatementDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The view gives every line its full width.
    return {1, kRowHeight};
}

void StatementDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // An index from another model, a proxy included, is not painted, since rowAt() exists only
    // here.
    const auto *model = qobject_cast<const StatementModel *>(index.model());
    if (!model)
        return;
    const AccountLogic::StatementRow &r = model->rowAt(index.row());
    // The painter is shared with the rest of the view, so the pen and font set below are undone by
    // restore().
    p->save();
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(option.rect, QColor::fromRgba(Theme::kRowHover));
    const auto c = columns(option.rect);
    const QFont font = Theme::font(Theme::kFontCaption);
    p->setFont(font);
    const QFontMetrics fm(font);
    const auto draw = [&](int i, const QString &text, const QColor &color, Qt::Alignment align) {
        p->setPen(color);
        // Text is cut with the metrics of the font set above, so an elided text fits its column.
        p->drawText(c[size_t(i)], int(align | Qt::AlignVCenter), fm.elidedText(text, Qt::ElideRight, c[size_t(i)].width()));
    };
    const QColor text = QColor::fromRgba(Theme::kText);
    draw(0, r.date, QColor::fromRgba(Theme::kTextSecondary), Qt::AlignLeft);
    draw(1, r.item, text, Qt::AlignLeft);
    draw(2, r.summary, QColor::fromRgba(Theme::kTextSecondary), Qt::AlignLeft);
    draw(3, r.income, TransactionDirection(TransactionDirection::income).color().darker(125), Qt::AlignRight);
    draw(4, r.expense, TransactionDirection(TransactionDirection::expense).color(), Qt::AlignRight);
    draw(5, r.balance, text, Qt::AlignRight);
    RowPainter::paintSeparator(*p, option.rect, option.rect.left() + kPadding, kPadding);
    p->restore();
}
