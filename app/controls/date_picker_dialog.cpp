/*
 * Builds a calendar card, opens it in a modal overlay and suspends the coroutine until the overlay
 * has a result. The buttons and the calendar end the wait through the overlay, which carries the
 * answer back as a QVariant. An invalid variant becomes an empty optional, a valid one the chosen
 * day.
 */
#include "controls/date_picker_dialog.h"

#include "config/theme.h"
#include "controls/dialog_card.h"
#include "controls/modal_overlay.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<std::optional<QDate>> showDatePicker(QWidget *context, QDate initial, QDate first, QDate last,
                                                 QString title)
{
    auto *card = new DialogCard(title);
    card->setObjectName(QStringLiteral("datePickerCard"));
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    // The bounds go in before the selection so that it is clamped against them: with `first`
    // 2020-01-01, an `initial` of 2019-12-31 opens on 2020-01-01. An invalid bound is skipped and
    // leaves the calendar's own default limit.
    if (first.isValid())
        calendar->setMinimumDate(first);
    if (last.isValid())
        calendar->setMaximumDate(last);
    // setSelectedDate clamps to the bounds.
    calendar->setSelectedDate(initial.isValid() ? initial : QDate::currentDate());
    calendar->setMinimumSize(320, 260);
    card->body()->addWidget(calendar);

    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    Theme::setVariant(cancel, "text");
    auto *confirm = new QPushButton(QStringLiteral("确定"));
    confirm->setObjectName(QStringLiteral("confirmButton"));
    Theme::setVariant(confirm, "primary");
    for (QPushButton *b : {cancel, confirm}) {
        b->setMinimumSize(80, 38);
        b->setCursor(Qt::PointingHandCursor);
        card->buttons()->addWidget(b);
    }

    ModalOverlay *overlay = ModalOverlay::open(context, card, ModalOverlay::Placement::Dialog);
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->dismiss(); });
    // Reads the selection at the click, so it gives the day marked last, not the one the dialog
    // opened on.
    QObject::connect(confirm, &QPushButton::clicked, overlay,
                     [overlay, calendar] { overlay->finish(calendar->selectedDate()); });
    QObject::connect(calendar, &QCalendarWidget::activated, overlay,
                     [overlay](QDate day) { overlay->finish(day); });
    calendar->setFocus();

    // The function's locals survive the suspension in the coroutine frame; `title` and the dates
    // are taken by value for the same reason.
    const QVariant result = co_await overlay->result();
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toDate();
}
