/*
 * Writes persons as vCard text, one property line at a time. The card function reads fields
 * through a small lambda that turns a missing or blank value into an empty string, and optional
 * properties are added only when their text is not empty. ExportText does the escaping and builds
 * the lines.
 */
#include "utils/vcard_writer.h"

#include "utils/export_text.h"

using ExportText::contentLine;
using ExportText::escapeText;

namespace VCardWriter {

QByteArray card(const Json &person)
{
    auto field = [&person](const char *key) {
        return person.contains(key) ? jStr(person[key]).trimmed() : QString();
    };
    QByteArray out = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    QString name = field("name");
    // FN is mandatory in a vCard, so a person without a name gets a placeholder rather than no
    // line.
    if (name.isEmpty())
        name = QStringLiteral("未命名");
    out += contentLine(QStringLiteral("FN"), escapeText(name));
    if (const QString id = field("id"); !id.isEmpty())
        out += contentLine(QStringLiteral("UID"), id);
    if (const QString company = field("company"); !company.isEmpty())
        out += contentLine(QStringLiteral("ORG"), escapeText(company));
    if (const QString title = field("title"); !title.isEmpty())
        out += contentLine(QStringLiteral("TITLE"), escapeText(title));
    if (const QString phone = field("phone"); !phone.isEmpty())
        out += contentLine(QStringLiteral("TEL;VALUE=text"), escapeText(phone));
    if (const QString email = field("email"); !email.isEmpty())
        out += contentLine(QStringLiteral("EMAIL"), escapeText(email));
    // ADR has seven parts separated by semicolons, and the street is the third: two separators
    // stand before it and four after. They are added outside escapeText so that they remain
    // separators.
    if (const QString address = field("address"); !address.isEmpty())
        out += contentLine(QStringLiteral("ADR"), QStringLiteral(";;") + escapeText(address) + QStringLiteral(";;;;"));
    const QStringList tags = ExportText::listField(person.contains("tags") ? person["tags"] : Json());
    if (!tags.isEmpty()) {
        QStringList escaped;
        // Tags are escaped one by one before the join, which keeps the commas between them as
        // separators.
        for (const QString &tag : tags)
            escaped << escapeText(tag);
        out += contentLine(QStringLiteral("CATEGORIES"), escaped.join(QLatin1Char(',')));
    }
    if (const QString notes = field("notes"); !notes.isEmpty())
        out += contentLine(QStringLiteral("NOTE"), escapeText(notes));
    if (const QString wechat = field("wechat"); !wechat.isEmpty())
        out += contentLine(QStringLiteral("X-WECHAT"), escapeText(wechat));
    if (const QString rev = ExportText::utcStamp(person.contains("updated_at") ? person["updated_at"] : Json());
        !rev.isEmpty())
        out += contentLine(QStringLiteral("REV"), rev);
    out += "END:VCARD\r\n";
    return out;
}

QByteArray cards(const std::vector<Json> &persons)
{
    QByteArray out;
    for (const Json &person : persons)
        out += card(person);
    return out;
}

} // namespace VCardWriter
