/*
 * Hides the middle four characters of an 11-character phone number.
 */
#include "utils/phone_mask.h"

QString maskPhone(const QString &phone)
{
    if (phone.size() != 11)
        return phone;
    return phone.left(3) + QStringLiteral("****") + phone.right(4);
}
