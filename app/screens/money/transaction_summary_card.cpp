/*
 * Builds its labels once in the constructor and afterwards changes only their text, colour and
 * visibility through setSummary. The text getters format from the stored summary on each call, so
 * the labels, the accessible name and outside callers get the same strings. The rounded background
 * is painted by hand and the child labels lie over it.
 */
#include "screens/money/transaction_summary_card.h"

#include "config/theme.h"
#include "utils/money_format.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace TransactionListLogic;

namespace {

// The label starts without a parent. The card takes it over through the layout, for the captions
// in the grid once addLayout joins the grid to the column.
QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(Theme::kFontSmall));
    Theme::setTextRole(label, Theme::TextRole::Muted);
    return label;
}

QLabel *figure(const char *objectName, int size)
{
    auto *label = new QLabel;
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(size, QFont::Bold));
    return label;
}

} // namespace

TransactionSummaryCard::TransactionSummaryCard(QWidget *parent)
    : QWidget(parent)
    , m_balance(figure("summaryBalance", 26))
    , m_income(figure("summaryIncome", Theme::kFontHeadline))
    , m_expense(figure("summaryExpense", Theme::kFontHeadline))
    , m_transfer(new QLabel)
{
    setObjectName(QStringLiteral("transactionSummaryCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 14);
    column->setSpacing(4);
    column->addWidget(caption(QStringLiteral("结余")));
    column->addWidget(m_balance);
    column->addSpacing(6);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(2);
    grid->addWidget(caption(QStringLiteral("收入")), 0, 0);
    grid->addWidget(caption(QStringLiteral("支出")), 0, 1);
    grid->addWidget(m_income, 1, 0);
    grid->addWidget(m_expense, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    m_transfer->setObjectName(QStringLiteral("summaryTransfers"));
    m_transfer->setTextFormat(Qt::PlainText);
    m_transfer->setFont(Theme::font(Theme::kFontSmall));
    Theme::setTextColor(m_transfer, kindColor(Kind::Transfer));
    column->addSpacing(4);
    column->addWidget(m_transfer);

    Theme::setTextColor(m_income, kindColor(Kind::Income));
    Theme::setTextColor(m_expense, kindColor(Kind::Expense));
    // Gives the labels and the accessible name a defined state before the first real summary
    // arrives.
    setSummary({});
}

QString TransactionSummaryCard::balanceText() const
{
    return formatMoneyCompact(toYuan(m_summary.balanceCents()));
}

QString TransactionSummaryCard::incomeText() const
{
    return formatMoneyCompact(toYuan(m_summary.incomeCents));
}

QString TransactionSummaryCard::expenseText() const
{
    return formatMoneyCompact(toYuan(m_summary.expenseCents));
}

QString TransactionSummaryCard::transferText() const
{
    return transferLine(m_summary);
}

void TransactionSummaryCard::setSummary(const Summary &summary)
{
    // Stored first, because the getters and balanceNegative() read m_summary and not the argument.
    m_summary = summary;
    m_balance->setText(balanceText());
    // Set on each call so that a card that was red goes back to the primary colour. A balance of
    // -1 cent is an error colour, 0 is not.
    Theme::setTextRole(m_balance, balanceNegative() ? Theme::TextRole::Error : Theme::TextRole::Primary);
    m_income->setText(incomeText());
    m_expense->setText(expenseText());
    m_transfer->setText(transferText());
    m_transfer->setVisible(summary.transferCount > 0);
    // The three texts are filled in by one arg call, so a percent sign inside one of them is not
    // taken for a placeholder.
    setAccessibleName(QStringLiteral("结余 %1，收入 %2，支出 %3").arg(balanceText(), incomeText(), expenseText())
                      + (summary.transferCount > 0 ? QStringLiteral("，") + transferText() : QString()));
}

void TransactionSummaryCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The 1 px pen is centred on the path, so the half pixel inset keeps the border whole: at
    // width 300 the path runs from 0.5 to 299.5 and the stroke covers 0 to 300.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::kCardRadius, Theme::kCardRadius);
    p.fillPath(path, QColor::fromRgba(Theme::kSurface));
    p.setPen(QPen(QColor::fromRgba(Theme::kBorder), 1));
    p.drawPath(path);
}
