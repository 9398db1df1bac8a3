/*
 * Turns the raw bytes of an address book into contacts in stages. Byte-order marks are dealt with,
 * physical lines are joined into logical ones, and each line is split into name, parameters and
 * value. parseVCards gathers the properties between BEGIN and END and hands them to buildContact,
 * which interprets them together, because a label may come after the property it belongs to.
 * Values stay raw bytes until then, since each property can carry its own encoding and charset.
 * relationKindForLabel serves buildContact too, and shares its mapping of TYPE words.
 */
#include "vcard_parser.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <optional>

namespace {

// One logical line taken apart, its value still encoded and escaped. "item1.TEL;TYPE=cell:123"
// gives group "item1", name "TEL", the parameter TYPE with "cell", and value "123".
struct Property {
    QString group; // lower case, empty when none
    QByteArray name; // upper case
    QList<QPair<QByteArray, QByteArray>> params; // key in upper case
    QByteArray value;

    // The first parameter with this key wins. The key must be given in upper case, as parseLine
    // stores it; a missing parameter and an empty one both give an empty array.
    QByteArray param(const char *key) const
    {
        for (const auto &p : params)
            if (p.first == key)
                return p.second;
        return {};
    }

    // Every value of the TYPE parameters, lower case, "pref" left out.
    QStringList types() const
    {
        // TYPE may be repeated or hold a comma list: "TYPE=Work,pref;TYPE=Voice" gives "work" and
        // "voice". The order matters, because buildContact takes the first entry as the kind of a
        // relation.
        QStringList out;
        for (const auto &p : params) {
            if (p.first != "TYPE")
                continue;
            for (const QByteArray &t : p.second.split(',')) {
                const QString type = QString::fromUtf8(t).trimmed().toLower();
                if (!type.isEmpty() && type != QLatin1String("pref"))
                    out << type;
            }
        }
        return out;
    }
};

// Index of the first `c` not inside double quotes, or -1.
qsizetype indexOutsideQuotes(const QByteArray &line, char c, qsizetype from = 0)
{
    // The search starts as if outside quotes, so `from` must not lie inside a quoted part;
    // parseLine restarts just after an unquoted semicolon. An unclosed quote hides everything
    // behind it.
    bool quoted = false;
    for (qsizetype i = from; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == c && !quoted)
            return i;
    }
    return -1;
}

// Cutting at the colon keeps words in the value from being taken for an encoding, and the upper
// case makes the tests below independent of the file's spelling.
QByteArray headOf(const QByteArray &line)
{
    const qsizetype colon = indexOutsideQuotes(line, ':');
    return (colon < 0 ? line : line.left(colon)).toUpper();
}

// A plain text search, as the line is still being joined and has not been parsed. It finds both
// "ENCODING=QUOTED-PRINTABLE" and the bare form of vCard 2.1.
bool isQuotedPrintable(const QByteArray &line)
{
    return headOf(line).contains("QUOTED-PRINTABLE");
}

// "ENCODING=B" also matches "ENCODING=BASE64"; the second test is for the bare 2.1 form.
bool isBase64(const QByteArray &line)
{
    const QByteArray head = headOf(line);
    return head.contains("ENCODING=B") || head.contains(";BASE64");
}

// Physical lines to logical ones: folded lines (a leading space or tab),
// quoted-printable soft breaks (a trailing "=") and vCard 2.1 base64 data
// running on over lines without a property name are joined.
QList<QByteArray> logicalLines(const QByteArray &data)
{
    QList<QByteArray> out;
    QByteArray current;
    // Needed beside `current`, because an empty line is a line too and must not look like "nothing
    // started yet".
    bool have = false;
    for (QByteArray line : data.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Comes before the folding test, which would leave the trailing "=" inside the value.
        // "=E4=BD=" followed by "=A0" becomes "=E4=BD=A0", one whole character again.
        if (have && current.endsWith('=') && isQuotedPrintable(current)) {
            current.chop(1);
            current += (line.startsWith(' ') || line.startsWith('\t')) ? line.mid(1) : line;
            continue;
        }
        if (have && (line.startsWith(' ') || line.startsWith('\t'))) {
            current += line.mid(1);
            continue;
        }
        // Base64 has no colon in its alphabet, so a line with one, such as "END:VCARD", starts a
        // new property. An empty line ends the data as well.
        if (have && !line.isEmpty() && !line.contains(':') && isBase64(current)) {
            current += line.trimmed();
            continue;
        }
        if (have)
            out << current;
        current = line;
        have = true;
    }
    if (have)
        out << current;
    return out;
}

std::optional<Property> parseLine(const QByteArray &line)
{
    const qsizetype colon = indexOutsideQuotes(line, ':');
    // A colon in first place would leave no name, so it is refused like a missing one.
    if (colon <= 0)
        return std::nullopt;
    Property prop;
    prop.value = line.mid(colon + 1);
    const QByteArray head = line.left(colon);
    QList<QByteArray> parts;
    qsizetype start = 0;
    // Splits at semicolons outside quotes, so a parameter like TYPE="a;b" stays whole. The last
    // round appends the remainder, even an empty one, so `parts` has a first element to take
    // below.
    while (true) {
        const qsizetype semi = indexOutsideQuotes(head, ';', start);
        parts << head.mid(start, semi < 0 ? -1 : semi - start);
        if (semi < 0)
            break;
        start = semi + 1;
    }
    QByteArray name = parts.takeFirst().trimmed();
    // Everything before the last dot is the group: "item1.X-ABLabel" gives group "item1" and name
    // "X-ABLabel". In lower case, the label and the property it describes meet even when the file
    // spells their groups differently.
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0) {
        prop.group = QString::fromUtf8(name.left(dot)).toLower();
        name = name.mid(dot + 1);
    }
    static const QRegularExpression validName(QStringLiteral("^[A-Za-z0-9-]+$"));
    // Latin-1 maps each byte to one character, so bytes outside ASCII fail the pattern, as does an
    // empty name.
    if (!validName.match(QString::fromLatin1(name)).hasMatch())
        return std::nullopt;
    prop.name = name.toUpper();
    for (const QByteArray &rawParam : std::as_const(parts)) {
        const QByteArray param = rawParam.trimmed();
        if (param.isEmpty())
            continue;
        const qsizetype eq = param.indexOf('=');
        if (eq < 0) {
            // vCard 2.1 names bare values: an encoding or a type.
            const QByteArray upper = param.toUpper();
            // Bare words are given a key here so that later code sees pairs alone:
            // ";QUOTED-PRINTABLE" is stored as ENCODING, ";CELL" as TYPE.
            const bool encoding = upper == "QUOTED-PRINTABLE" || upper == "BASE64" || upper == "8BIT" || upper == "7BIT";
            prop.params.append({encoding ? QByteArray("ENCODING") : QByteArray("TYPE"), param});
            continue;
        }
        QByteArray value = param.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        prop.params.append({param.left(eq).trimmed().toUpper(), value});
    }
    return prop;
}

QByteArray decodeQuotedPrintable(const QByteArray &in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        // Two characters must follow the "=": for "=41" at i = 0 the test is 2 < 3, and the byte
        // 0x41, "A", is appended. Where they are missing or not a hexadecimal number, as in "=ZZ",
        // the "=" is kept as it stands.
        if (c == '=' && i + 2 < in.size()) {
            bool ok = false;
            const int byte = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(byte));
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QString decodeWithoutCharset(const QByteArray &bytes)
{
    // The strictest decoder goes first: GB text seldom passes as valid UTF-8, while UTF-8 bytes
    // may well pass as GB. Latin-1 accepts each byte and so comes last. Stateless makes a sequence
    // cut off at the end an error instead of something held back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // Older Chinese phones export GB-encoded cards without saying so.
    QStringDecoder gb("GB18030", QStringDecoder::Flag::Stateless);
    if (gb.isValid()) {
        text = gb(bytes);
        if (!gb.hasError())
            return text;
    }
    return QString::fromLatin1(bytes);
}

// The property's value as text, or nullopt for an unknown encoding or
// charset.
std::optional<QString> decodeValue(const Property &prop)
{
    // The transfer encoding comes off first, because the charset describes the bytes beneath it. A
    // missing ENCODING, "8BIT" and "7BIT" leave the bytes as they are.
    const QByteArray encoding = prop.param("ENCODING").toUpper();
    QByteArray bytes = prop.value;
    if (encoding == "QUOTED-PRINTABLE")
        bytes = decodeQuotedPrintable(bytes);
    else if (encoding == "B" || encoding == "BASE64")
        bytes = QByteArray::fromBase64(bytes);
    else if (!encoding.isEmpty() && encoding != "8BIT" && encoding != "7BIT")
        return std::nullopt;
    const QByteArray charset = prop.param("CHARSET");
    if (charset.isEmpty())
        return decodeWithoutCharset(bytes);
    // A declared charset is taken at its word: bytes that do not fit it become replacement
    // characters, without trying the fall-backs used when none is declared.
    QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    return QString(decoder(bytes));
}

QString unescapeText(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // The backslash and its follower are consumed together, in one pass, so an escaped
        // backslash before an "n" gives a backslash and an "n", not a line break. Unknown escapes
        // keep both characters, and a lone backslash at the end is kept too.
        if (c == QLatin1Char('\\') && i + 1 < s.size()) {
            const QChar next = s[i + 1];
            if (next == QLatin1Char('n') || next == QLatin1Char('N'))
                out += QLatin1Char('\n');
            else if (next == QLatin1Char(',') || next == QLatin1Char(';') || next == QLatin1Char(':')
                     || next == QLatin1Char('\\'))
                out += next;
            else
                out += c, out += next;
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

// A structured value (N, ORG) split at its unescaped ";".
QStringList splitStructured(const QString &s)
{
    // Escape pairs are copied untouched and resolved part by part: "a\;b;c" gives "a;b" and "c".
    // Unescaping the whole text first would turn the escaped semicolon into a separator. Empty
    // parts are kept, since a component is known by its position.
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
            current += s[i];
            current += s[i + 1];
            ++i;
        } else if (s[i] == QLatin1Char(';')) {
            parts << unescapeText(current).trimmed();
            current.clear();
        } else {
            current += s[i];
        }
    }
    parts << unescapeText(current).trimmed();
    return parts;
}

bool hasCjk(const QString &s)
{
    // The ranges cover the ideographs within one UTF-16 unit. The rarer ones need a surrogate
    // pair, so a surrogate counts as well.
    for (const QChar c : s) {
        const ushort u = c.unicode();
        if ((u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || c.isSurrogate())
            return true;
    }
    return false;
}

// Display name from N (family; given; middle; prefix; suffix).
QString nameFromN(QStringList n)
{
    // Files may leave out trailing components; filling up to five makes the references below
    // valid. The list must not change once they are bound.
    while (n.size() < 5)
        n << QString();
    const QString &family = n[0], &given = n[1], &middle = n[2], &prefix = n[3], &suffix = n[4];
    // One CJK part is enough for family name first and no spaces: "王;小明" gives "王小明", while
    // "Smith;John;;Dr." gives "Dr. John Smith".
    if (hasCjk(family) || hasCjk(given))
        return prefix + family + middle + given + suffix;
    QStringList words;
    for (const QString &w : {prefix, given, middle, family, suffix})
        if (!w.isEmpty())
            words << w;
    return words.join(QLatin1Char(' '));
}

QString stripScheme(QString value, const QString &scheme)
{
    if (value.startsWith(scheme, Qt::CaseInsensitive))
        value = value.mid(scheme.size());
    return value.trimmed();
}

// A vCard TYPE token of RELATED in the address book's words.
QString relatedKindForType(const QString &type)
{
    if (type == QLatin1String("co-worker"))
        return QStringLiteral("colleague");
    if (type == QLatin1String("kin"))
        return QStringLiteral("relative");
    return type;
}

// Entries must be in lower case, because relationKindForLabel looks up lower-cased text. A plain
// label that is not listed here becomes "custom", so adding an entry changes how such labels are
// read.
const QSet<QString> &knownKinds()
{
    static const QSet<QString> kinds = {
        QStringLiteral("friend"), QStringLiteral("colleague"), QStringLiteral("assistant"), QStringLiteral("manager"),
        QStringLiteral("partner"), QStringLiteral("aunt"), QStringLiteral("boyfriend"), QStringLiteral("brother"),
        QStringLiteral("brother-in-law"), QStringLiteral("child"), QStringLiteral("child-in-law"),
        QStringLiteral("cousin"), QStringLiteral("daughter"), QStringLiteral("domestic partner"),
        QStringLiteral("father"), QStringLiteral("father-in-law"), QStringLiteral("girlfriend"),
        QStringLiteral("grandchild"), QStringLiteral("granddaughter"), QStringLiteral("grandfather"),
        QStringLiteral("grandmother"), QStringLiteral("grandparent"), QStringLiteral("grandson"),
        QStringLiteral("husband"), QStringLiteral("mother"), QStringLiteral("mother-in-law"), QStringLiteral("nephew"),
        QStringLiteral("niece"), QStringLiteral("parent"), QStringLiteral("parent-in-law"), QStringLiteral("relative"),
        QStringLiteral("sibling"), QStringLiteral("sibling-in-law"), QStringLiteral("sister"),
        QStringLiteral("sister-in-law"), QStringLiteral("son"), QStringLiteral("spouse"), QStringLiteral("stepbrother"),
        QStringLiteral("stepchild"), QStringLiteral("stepdaughter"), QStringLiteral("stepfather"),
        QStringLiteral("stepmother"), QStringLiteral("stepparent"), QStringLiteral("stepsister"),
        QStringLiteral("stepson"), QStringLiteral("uncle"), QStringLiteral("wife"), QStringLiteral("other"),
    };
    return kinds;
}

Contact buildContact(const QList<Property> &props)
{
    Contact contact;
    QString fn;
    QStringList n;
    bool haveOrg = false;
    bool haveTitle = false;
    QHash<QString, QString> groupLabels;
    struct Related {
        QString group;
        QString name;
        QString kind; // from RELATED's TYPE; empty: look at the group's label
    };
    QList<Related> related;

    for (const Property &prop : props) {
        const std::optional<QString> decoded = decodeValue(prop);
        if (!decoded)
            continue; // unknown encoding or charset: this property only
        const QString &value = *decoded;
        const QByteArray &name = prop.name;
        if (name == "FN") {
            // The first FN with text wins; an empty one leaves room for a later one. ORG and TITLE
            // follow the same rule through their flags.
            if (fn.isEmpty())
                fn = unescapeText(value).trimmed();
        } else if (name == "N") {
            if (n.isEmpty())
                n = splitStructured(value);
        } else if (name == "TEL") {
            const QString phone = stripScheme(unescapeText(value), QStringLiteral("tel:"));
            if (!phone.isEmpty())
                contact.phones << phone;
        } else if (name == "EMAIL") {
            const QString email = stripScheme(unescapeText(value), QStringLiteral("mailto:"));
            if (!email.isEmpty())
                contact.emails << email;
        } else if (name == "ORG") {
            if (!haveOrg) {
                // Only the first component is kept: "Acme;Sales" gives "Acme".
                contact.organization = splitStructured(value).value(0);
                haveOrg = !contact.organization.isEmpty();
            }
        } else if (name == "TITLE") {
            if (!haveTitle) {
                contact.jobTitle = unescapeText(value).trimmed();
                haveTitle = !contact.jobTitle.isEmpty();
            }
        } else if (name == "UID") {
            // Here the last one wins, even if empty; parseVCards then supplies a hash.
            contact.identifier = unescapeText(value).trimmed();
        } else if (name == "RELATED") {
            const QStringList types = prop.types();
            related << Related{prop.group, unescapeText(value).trimmed(),
                               types.isEmpty() ? QStringLiteral("other") : relatedKindForType(types.first())};
        } else if (name == "X-ABRELATEDNAMES") {
            const QStringList types = prop.types();
            related << Related{prop.group, unescapeText(value).trimmed(),
                               types.isEmpty() ? QString() : relatedKindForType(types.first())};
        } else if (name == "X-ABLABEL") {
            if (!prop.group.isEmpty())
                groupLabels.insert(prop.group, unescapeText(value).trimmed());
        }
    }

    contact.displayName = !fn.isEmpty() ? fn : nameFromN(n).trimmed();
    // Resolved after the loop, when the group labels are complete. A label beats the kind from
    // TYPE: a name in group "item1" whose label reads "Mother" gets "mother", while "Godmother"
    // gives "custom" with the user's wording in customLabel.
    for (const Related &r : std::as_const(related)) {
        if (r.name.isEmpty())
            continue;
        ContactRelation relation;
        relation.name = r.name;
        const QString label = r.group.isEmpty() ? QString() : groupLabels.value(r.group);
        if (!label.isEmpty()) {
            relation.label = relationKindForLabel(label);
            if (relation.label == QLatin1String("custom"))
                relation.customLabel = label;
        } else {
            relation.label = r.kind.isEmpty() ? QStringLiteral("other") : r.kind;
        }
        contact.relations << relation;
    }
    return contact;
}

QString hashIdentifier(const QByteArray &canonical)
{
    // Keeps 32 hexadecimal digits, the first 128 bits of the digest. The input is made of joined
    // lines, so the same card gets the same identifier on each reading, however its lines were
    // folded, but an edited card gets a new one.
    const QByteArray digest = QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("vcard-") + QString::fromLatin1(digest.left(32));
}

// UTF-16 files (some Windows exports) are turned into UTF-8 first.
QByteArray normalizedBytes(const QByteArray &data)
{
    // Left in place, the mark would stick to the first "BEGIN", whose name would then be invalid,
    // and the first card would be lost.
    if (data.startsWith("\xEF\xBB\xBF"))
        return data.mid(3);
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        // The decoder takes the byte order from the mark and drops it. This has to happen before
        // the lines are split, as a UTF-16 line break is two bytes wide.
        QStringDecoder utf16(QStringDecoder::Utf16);
        const QString text = utf16(data);
        return text.toUtf8();
    }
    return data;
}

} // namespace

QString relationKindForLabel(const QString &label)
{
    const QString text = label.trimmed();
    static const QRegularExpression apple(QStringLiteral("^_\\$!<(.+)>!\\$_$"));
    const QRegularExpressionMatch m = apple.match(text);
    if (m.hasMatch()) {
        QString inner = m.captured(1);
        // Must run before toLower(), as it looks for the capitals: "MotherInLaw" becomes
        // "Mother-in-law", then "mother-in-law". The result is returned without a look at
        // knownKinds.
        inner.replace(QStringLiteral("InLaw"), QStringLiteral("-in-law"));
        return inner.toLower();
    }
    const QString lower = relatedKindForType(text.toLower());
    if (knownKinds().contains(lower))
        return lower;
    return QStringLiteral("custom");
}

VCardReadResult parseVCards(const QByteArray &data)
{
    VCardReadResult result;
    QSet<QString> usedIds;
    QList<Property> props;
    QByteArray canonical;
    bool inCard = false;

    auto finishCard = [&] {
        Contact contact = buildContact(props);
        // Three equal cards with the UID "a" get "a", then the hash, then the hash with "-2": the
        // first repeat falls back to the hash, and the loop below numbers further ones.
        if (contact.identifier.isEmpty() || usedIds.contains(contact.identifier))
            contact.identifier = hashIdentifier(canonical);
        // Two identical cards: keep both, with different identifiers.
        const QString base = contact.identifier;
        for (int n = 2; usedIds.contains(contact.identifier); ++n)
            contact.identifier = base + QLatin1Char('-') + QString::number(n);
        usedIds.insert(contact.identifier);
        result.contacts << contact;
    };

    for (const QByteArray &line : logicalLines(normalizedBytes(data))) {
        if (line.trimmed().isEmpty())
            continue;
        const std::optional<Property> prop = parseLine(line);
        // Counted only inside a card; stray text between cards is passed over.
        if (!prop) {
            if (inCard)
                ++result.ignoredLines;
            continue;
        }
        const QByteArray value = prop->value.trimmed().toUpper();
        if (prop->name == "BEGIN" && value == "VCARD") {
            // What was gathered so far is dropped and a new card begins.
            if (inCard)
                ++result.skippedCards; // the previous card never ended
            inCard = true;
            props.clear();
            canonical.clear();
            continue;
        }
        if (prop->name == "END" && value == "VCARD") {
            // An END with no open card has no effect.
            if (inCard)
                finishCard();
            inCard = false;
            continue;
        }
        if (!inCard)
            continue;
        props << *prop;
        canonical += line;
        canonical += '\n';
    }
    // The data ended before the card did.
    if (inCard)
        ++result.skippedCards;
    return result;
}
