/*
 * Turns a reminder's Json object into one line of text, or into no text at all. textFor() first
 * settles the item's kind and checks that kind's switch, then adds the title and, where timeOf()
 * finds one, the time. Fields are read through member(), so a missing key and an item that is not
 * an object both read as null.
 */
#include "controls/reminder_message.h"

namespace ReminderMessage {

namespace {
const Json &member(const Json &item, const char *key)
{
    // Static, so the reference returned for a missing key stays valid after the call.
    static const Json null;
    if (!item.is_object())
        return null;
    const auto it = item.find(key);
    return it == item.end() ? null : *it;
}
} // namespace

bool isAnniversary(const Json &item)
{
    return jBool(member(item, "is_recurring"))
        || jStr(member(item, "calendar_type")) == QLatin1String("lunar")
        || !member(item, "lunar_month").is_null();
}

std::optional<QString> timeOf(const Json &item)
{
    const Json &value = member(item, "next_reminder_at");
    if (!value.is_string())
        return std::nullopt;
    QString text = jStr(value);
    if (text.size() < 16)
        return std::nullopt;
    const qsizetype t = text.indexOf(QLatin1Char('T'));
    if (t >= 0)
        text[t] = QLatin1Char(' ');
    // The clock starts at position 11: "2025-01-05T09:00" gives "09:00", with no time zone
    // conversion.
    return text.mid(11, 5);
}

std::optional<QString> textFor(const Json &item, bool notifyTask, bool notifyAnniversary)
{
    const bool anniversary = isAnniversary(item);
    if (anniversary ? !notifyAnniversary : !notifyTask)
        return std::nullopt;
    QString title = jStr(member(item, "title"));
    if (title.isEmpty())
        title = QStringLiteral("任务提醒");
    QString text = QStringLiteral("⏰ ") + (anniversary ? QStringLiteral("纪念日") : QStringLiteral("任务"))
                 + QStringLiteral("提醒：") + title;
    if (const auto time = timeOf(item))
        text += QStringLiteral("（") + *time + QStringLiteral("）");
    return text;
}

} // namespace ReminderMessage
