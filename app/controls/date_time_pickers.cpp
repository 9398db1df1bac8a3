/*
 * Two coroutines that each fill a card with input widgets, open it in a modal overlay and wait for
 * the overlay's result. Both get their buttons from addButtons(), which turns a click into a
 * dismissal or into a value read from the widgets. The value travels as a QVariant, whose validity
 * separates a choice from none. The overlay has to be open before the buttons are added, since
 * their connections use it.
 */
#include "controls/date_time_pickers.h"

#include "config/theme.h"
#include "controls/dialog_card.h"
#include "controls/drop_down_box.h"
#include "controls/modal_overlay.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Adds the cancel and confirm buttons for both pickers. `value` is stored in the connection and
// called when confirm is clicked, so it must read the widgets then; the widgets it captures have
// to live as long as the overlay can still be confirmed.
void addButtons(DialogCard *card, ModalOverlay *overlay, std::function<QVariant()> value)
{
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("pickerCancel"));
    Theme::setVariant(cancel, "text");
    auto *ok = new QPushButton(QStringLiteral("确定"));
    ok->setObjectName(QStringLiteral("pickerOk"));
    Theme::setVariant(ok, "primary");
    ok->setDefault(true);
    card->buttons()->addWidget(cancel);
    card->buttons()->addWidget(ok);
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->dismiss(); });
    QObject::connect(ok, &QPushButton::clicked, overlay, [overlay, value] { overlay->finish(value()); });
}

} // namespace

QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate initial, QDate first, QDate last, QString title)
{
    auto *card = new DialogCard(title);
    card->setObjectName(QStringLiteral("datePicker"));
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    // An invalid bound leaves that side open.
    if (first.isValid())
        calendar->setMinimumDate(first);
    if (last.isValid())
        calendar->setMaximumDate(last);
    // setSelectedDate keeps the day within the bounds.
    calendar->setSelectedDate(initial.isValid() ? initial : QDate::currentDate());
    calendar->setMinimumSize(320, 260);
    card->body()->addWidget(calendar);
    card->setDialogWidth(380);
    ModalOverlay *overlay = ModalOverlay::open(context, card, ModalOverlay::Placement::Dialog);
    addButtons(card, overlay, [calendar] { return QVariant(calendar->selectedDate()); });
    // A second way to finish, which bypasses the confirm button and passes the activated day
    // directly.
    QObject::connect(calendar, &QCalendarWidget::activated, overlay,
                     [overlay](const QDate &date) { overlay->finish(date); });
    calendar->setFocus();
    const QVariant result = co_await overlay->result();
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toDate();
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial, QString title)
{
    auto *card = new DialogCard(title);
    card->setObjectName(QStringLiteral("timePicker"));
    auto *row = new QHBoxLayout;
    auto *hours = new DropDownBox;
    hours->setObjectName(QStringLiteral("timePickerHour"));
    hours->setAccessibleName(QStringLiteral("时"));
    auto *minutes = new DropDownBox;
    minutes->setObjectName(QStringLiteral("timePickerMinute"));
    minutes->setAccessibleName(QStringLiteral("分"));
    // Items are added in order from zero, so an item's index is its number: index 9 shows "09".
    // Both the preselection and the result below rely on this, so no other entry may be put in
    // front.
    for (int h = 0; h < 24; ++h)
        hours->addItem(QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')));
    for (int m = 0; m < 60; ++m)
        minutes->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    // Only hour and minute are carried over: 14:35:50 selects indexes 14 and 35, and confirming
    // gives 14:35:00. An invalid time starts at 09:00.
    const QTime start = initial.isValid() ? initial : QTime(9, 0);
    hours->setCurrentIndex(start.hour());
    minutes->setCurrentIndex(start.minute());
    row->addWidget(hours, 1);
    row->addWidget(new QLabel(QStringLiteral(":")));
    row->addWidget(minutes, 1);
    card->body()->addLayout(row);
    card->setDialogWidth(320);
    ModalOverlay *overlay = ModalOverlay::open(context, card, ModalOverlay::Placement::Dialog);
    addButtons(card, overlay,
               [hours, minutes] { return QVariant(QTime(hours->currentIndex(), minutes->currentIndex())); });
    hours->setFocus();
    const QVariant result = co_await overlay->result();
    // Tests the variant, not the time, so a chosen midnight (indexes 0 and 0) still counts as a
    // choice.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toTime();
}
