/*
 * Builds the collapsible card that sums up the tasks and money records linked to a person. Both
 * setters store what they are given and then run the same full rebuild, which empties the card and
 * lays it out again from the loading flag and the two lists, so no label is ever updated in place.
 * The two summary tiles come first, then a short list of rows for each kind of record that has
 * any, or a hint when there is nothing to show.
 */
#include "screens/people/person_linked_records_card.h"

#include "config/theme.h"
#include "controls/app_labels.h"
#include "controls/clear_layout.h"
#include "controls/material_icon.h"
#include "controls/section_label.h"
#include "utils/task_meta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// A summary tile: icon and title, the count in the tile's colour, a note.
QWidget *summaryTile(const QString &icon, QRgb color, const QString &title, const QString &value,
                     const QString &sub, const QString &objectName)
{
    auto *card = new QWidget;
    card->setObjectName(objectName);
    card->setAttribute(Qt::WA_StyledBackground);
    // The #name selector keeps the tint and rounded corners on the tile itself; a bare rule would
    // also reach the labels inside it. HexArgb is needed to carry the opacity, since the default
    // colour name drops the alpha.
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 10px; }")
                            .arg(objectName, Theme::withOpacity(color, 0.07).name(QColor::HexArgb)));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(12, 10, 12, 10);
    auto *head = new QHBoxLayout;
    auto *i = new QLabel;
    i->setPixmap(MaterialIcon::pixmap(icon, QColor::fromRgba(color), 18));
    auto *t = new QLabel(title);
    t->setFont(Theme::font(Theme::kFontCaption));
    head->addWidget(i);
    head->addWidget(t, 1);
    v->addLayout(head);
    auto *val = new QLabel(value);
    // The labels' names derive from the tile's, so "linkedTasksCard" holds "linkedTasksCardValue"
    // and "linkedTasksCardSub".
    val->setObjectName(objectName + QStringLiteral("Value"));
    val->setFont(Theme::font(Theme::kFontHeadline, QFont::Bold));
    Theme::setTextColor(val, QColor::fromRgba(color));
    v->addWidget(val);
    auto *s = new QLabel(sub);
    s->setObjectName(objectName + QStringLiteral("Sub"));
    s->setFont(Theme::font(Theme::kFontSmall));
    Theme::setTextRole(s, Theme::TextRole::Muted);
    v->addWidget(s);
    return card;
}

} // namespace

PersonLinkedRecordsCard::PersonLinkedRecordsCard(QWidget *parent)
    : CollapsibleCard(QStringLiteral("link"), QStringLiteral("关联数据"), true, parent)
{
    setObjectName(QStringLiteral("linkedCard"));
    // Puts both tiles in place, with counts of 0, before the first setRecords().
    rebuild();
}

// Keeps the stored records, so tiles and rows already shown stay visible during a reload.
void PersonLinkedRecordsCard::setLoading(bool loading)
{
    m_loading = loading;
    rebuild();
}

// Leaves the loading flag alone: while it is still set, two empty lists show no hint.
void PersonLinkedRecordsCard::setRecords(const QList<Task> &tasks, const QList<Transaction> &transactions)
{
    m_tasks = tasks;
    m_transactions = transactions;
    rebuild();
}

void PersonLinkedRecordsCard::rebuild()
{
    QVBoxLayout *box = content();
    // Without this, each rebuild would append another set of tiles and rows below the last.
    clearLayout(box);
    setBusy(m_loading);
    // Any status other than "completed" counts as open: three tasks with one completed show "3 项"
    // and "未完成2".
    int openTasks = 0;
    for (const Task &t : m_tasks) {
        if (t.status().wire() != QLatin1String("completed"))
            ++openTasks;
    }
    int expenses = 0;
    for (const Transaction &r : m_transactions) {
        if (r.direction().wire() == QLatin1String("expense"))
            ++expenses;
    }
    auto *cards = new QHBoxLayout;
    cards->addWidget(summaryTile(QStringLiteral("task_alt"), Theme::kPrimary, QStringLiteral("关联任务"),
                                 QStringLiteral("%1 项").arg(m_tasks.size()),
                                 QStringLiteral("关联任务 · 未完成%1").arg(openTasks), QStringLiteral("linkedTasksCard")),
                     1);
    cards->addWidget(summaryTile(QStringLiteral("receipt_long"), Theme::kError, QStringLiteral("关联记账"),
                                 QStringLiteral("%1 笔").arg(m_transactions.size()),
                                 QStringLiteral("关联记账 · 未完成%1").arg(expenses), QStringLiteral("linkedMoneyCard")),
                     1);
    box->addLayout(cards);
    if (!m_tasks.isEmpty()) {
        box->addWidget(new SectionLabel(QStringLiteral("相关任务")));
        // Takes the first five in the order given; with eight tasks the tile still says 8.
        for (int i = 0; i < m_tasks.size() && i < 5; ++i) {
            const Task &t = m_tasks[i];
            auto *row = new QHBoxLayout;
            auto *title = new QLabel(t.title());
            title->setObjectName(QStringLiteral("linkedTaskTitle"));
            const QString status = t.status().wire();
            auto *badge = new QLabel(taskStatusLabel(status));
            Theme::setTextColor(badge, taskStatusColor(status));
            badge->setFont(Theme::font(Theme::kFontSmall));
            row->addWidget(title, 1);
            row->addWidget(badge);
            box->addLayout(row);
        }
    }
    if (!m_transactions.isEmpty()) {
        box->addWidget(new SectionLabel(QStringLiteral("相关记账")));
        for (int i = 0; i < m_transactions.size() && i < 5; ++i) {
            const Transaction &r = m_transactions[i];
            const bool expense = r.direction().wire() == QLatin1String("expense");
            auto *row = new QHBoxLayout;
            const QString description = r.description();
            auto *text = new QLabel(description.isEmpty() ? r.type().wire() : description);
            text->setObjectName(QStringLiteral("linkedMoneyText"));
            // The sign follows the direction, not the amount: 12.5 reads "-¥12.50" for an expense
            // and "+¥12.50" for any other direction.
            auto *amount = new QLabel((expense ? QStringLiteral("-¥") : QStringLiteral("+¥"))
                                      + QString::number(r.amount(), 'f', 2));
            amount->setObjectName(QStringLiteral("linkedMoneyAmount"));
            // Changes a copy of the label's own font, so its family and size stay as they were.
            QFont bold = amount->font();
            bold.setWeight(QFont::DemiBold);
            amount->setFont(bold);
            Theme::setTextRole(amount, expense ? Theme::TextRole::Error : Theme::TextRole::Success);
            row->addWidget(text, 1);
            row->addWidget(amount);
            box->addLayout(row);
        }
    }
    // Held back while loading, when empty lists may only mean that the records have not arrived.
    if (!m_loading && m_tasks.isEmpty() && m_transactions.isEmpty())
        box->addWidget(AppLabels::caption(QStringLiteral("暂无关联数据，可在任务或记账时关联此人"), QStringLiteral("linkedHint")));
    // Comes last, so that listeners find the new widgets already in the layout.
    emit rebuilt();
}
