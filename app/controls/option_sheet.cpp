/*
 * Builds a list of options in a bottom sheet, then suspends until the sheet closes and turns its
 * result into an optional index. Rows are added in the order of the options, so a row number is
 * the option's index.
 */
#include "controls/option_sheet.h"

#include "config/theme.h"
#include "controls/bottom_sheet.h"
#include "controls/material_icon.h"

#include <QListWidget>
#include <QVBoxLayout>

// The texts are taken by value because a coroutine outlives the call that started it, and
// references could dangle.
QCoro::Task<std::optional<int>> showOptionSheet(QWidget *context, QString title, QStringList options, int current)
{
    auto *sheet = new BottomSheet(title);
    sheet->setObjectName(QStringLiteral("optionSheet"));
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("optionList"));
    list->setAccessibleName(title);
    list->setFrameShape(QFrame::NoFrame);
    list->setIconSize(QSize(20, 20));
    list->setUniformItemSizes(true);
    list->setLayoutDirection(Qt::RightToLeft); // the tick at the row's end
    const QIcon tick = MaterialIcon::icon(u"check", QColor::fromRgba(Theme::kPrimary), 20);
    for (int i = 0; i < options.size(); ++i) {
        auto *item = new QListWidgetItem(options[i], list);
        item->setSizeHint(QSize(0, 48));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (i == current) {
            item->setIcon(tick);
            item->setForeground(QColor::fromRgba(Theme::kPrimary));
        }
    }
    list->setStyleSheet(QStringLiteral("QListWidget{background:white;font-size:15px;}"
                                       "QListWidget::item{padding-left:20px;padding-right:20px;}"));
    // Up to nine rows of 48 set the minimum height: 3 options give 148, while 12 give 436 and the
    // list can scroll.
    const int rows = std::min(int(options.size()), 9);
    list->setMinimumHeight(rows * 48 + 4);
    sheet->body()->addWidget(list);
    // A `current` outside the options, such as -1, leaves no row ticked or preselected.
    if (current >= 0 && current < options.size()) {
        list->setCurrentRow(current);
        list->scrollToItem(list->item(current), QAbstractItemView::PositionAtCenter);
    }
    // Activation brings in the Return key. Whether a single click also activates depends on the
    // style, so clicks are connected separately.
    QObject::connect(list, &QListWidget::itemActivated, sheet,
                     [sheet, list](QListWidgetItem *item) { sheet->finish(list->row(item)); });
    QObject::connect(list, &QListWidget::itemClicked, sheet,
                     [sheet, list](QListWidgetItem *item) { sheet->finish(list->row(item)); });
    list->setFocus();
    const QVariant result = co_await BottomSheet::show(context, sheet);
    // An invalid result means no option was chosen; toInt() alone would give 0, the same as the
    // first option.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toInt();
}
