/*
 * Reduces a typed telephone number to its dialable characters and hands it to the platform's link
 * opener as a tel: link, reporting failure in a toast.
 */
#include "controls/phone_dialer.h"

#include "controls/app_toast.h"
#include "platform/platform.h"
#include "utils/api_error.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <stdexcept>

namespace PhoneDialer {

// Keeps ASCII digits and "+" in their order and drops the rest: "+86 138-0013" gives "+861380013".
QString dialNumber(const QString &value)
{
    QString out;
    for (QChar c : value) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+'))
            out.append(c);
    }
    return out;
}

QCoro::Task<void> dial(QWidget *context, QString value)
{
    QPointer<QWidget> self(context);
    const QString number = dialNumber(value);
    if (number.isEmpty())
        co_return;
    try {
        LinkOpener *opener = Platform::current().linkOpener;
        QUrl url;
        url.setScheme(QStringLiteral("tel"));
        url.setPath(number);
        if (opener && opener->canOpen(url)) {
            // A refused open is thrown so that it ends in the same toast as an exception from the
            // opener.
            if (!opener->open(url))
                throw std::runtime_error("the link could not be opened");
        } else if (self) {
            showAppToast(self, QStringLiteral("无法拨号：") + value, {.error = true});
        }
    } catch (const std::exception &error) {
        if (self)
            showAppToast(self, QStringLiteral("拨号失败：") + AppError::from(error), {.error = true});
    }
    co_return;
}

} // namespace PhoneDialer
