/*
 * Reads persons together with their number of active relations, builds the keys that detect
 * duplicates, and deactivates a person along with the relations attached. The list and the search
 * both select the table's columns followed by countColumn(), so the count sits at a fixed place
 * behind them. The list streams its rows into the writer, while the search collects them through
 * withCounts().
 */
#include "store/person_store.h"

namespace srv {

namespace {

// Subqueries that refer to the outer query's alias p, so the surrounding statement must use that
// alias for persons. The second one skips relations whose two ends are the same person, as the
// first has counted them: with A-B, C-A and A-A, person A gets 2 + 1 = 3.
QString countColumn()
{
    return QStringLiteral(
        "(SELECT COUNT(*) FROM person_relation r WHERE r.user_id = p.user_id AND r.is_active = 1 "
        "AND r.person_id = p.id) + "
        "(SELECT COUNT(*) FROM person_relation r WHERE r.user_id = p.user_id AND r.is_active = 1 "
        "AND r.related_person_id = p.id AND r.person_id <> p.id) AS relation_count");
}

// Escapes the LIKE wildcards and the escape character itself, so they match literally: 50%_A
// becomes %50\%\_a%. Lower case pairs with LOWER() in search(), which must also name the backslash
// as ESCAPE. An empty query gives %%, which matches any text that is not null.
QString likePattern(const QString &query)
{
    QString escaped;
    for (const QChar c : query.toLower()) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

} // namespace

PersonStore::PersonStore(SqlConnection &db)
    : _db(db), _table(RecordTables::get(RecordTables::kPersons))
{
}

std::vector<Json> PersonStore::withCounts(const SqlResult &result)
{
    std::vector<Json> items;
    items.reserve(result.size());
    // The three steps pass is_active, created_at and updated_at. For a table with 4 fields the
    // offset is 6, those columns are 6 to 8, and the count is column 9.
    const int countIndex = _table.envelopeOffset() + 3;
    for (std::size_t i = 0; i < result.size(); ++i) {
        Json person = RecordCodec::rowToJson(_table, result, i);
        person["relation_count"] = static_cast<qint64>(result.value(i, countIndex).toLongLong());
        items.push_back(std::move(person));
    }
    return items;
}

bool PersonStore::writePage(JsonWriter &out, const QString &userId, int page, int pageSize)
{
    // The id settles ties in created_at, so rows keep a fixed order across pages.
    const QString sql = QStringLiteral("SELECT %1, %2 FROM persons p WHERE p.user_id = ? AND p.is_active = 1 "
                                       "ORDER BY p.created_at DESC, p.id DESC LIMIT ? OFFSET ?")
                            .arg(_table.selectList(QStringLiteral("p")), countColumn());
    const int countIndex = _table.envelopeOffset() + 3;
    int count = 0;
    bool more = false;
    out.beginArray();
    // Asks for one row more than the page holds, to learn whether another page follows without a
    // separate count. Pages start at 1: page 3 of 20 reads up to 21 rows from offset 40. Widening
    // before the multiplication keeps a large page number from overflowing int.
    _db.forEachRow(sql,
                   {userId, QVariant::fromValue<qlonglong>(pageSize + 1),
                    QVariant::fromValue<qlonglong>(qlonglong(page - 1) * pageSize)},
                   [&](const RowView &row) {
                       // Reached with count equal to pageSize only by the extra row, which is
                       // noted but not written.
                       if (count++ == pageSize) {
                           more = true;
                           return;
                       }
                       RecordCodec::writeRecord(out, _table, row);
                       out.key("relation_count");
                       out.number(row.integer(countIndex));
                       out.endObject();
                   });
    out.endArray();
    return more;
}

std::vector<Json> PersonStore::search(const QString &userId, const QString &query, int limit)
{
    static const QStringList columns = {QStringLiteral("name"), QStringLiteral("company"),
                                        QStringLiteral("title"), QStringLiteral("phone"),
                                        QStringLiteral("email"), QStringLiteral("wechat")};
    // Column names go into the SQL text, which is fine only because they come from the fixed list
    // above; the query is bound as an argument, once per column. The arguments must stay in the
    // order user, patterns, limit.
    QStringList conditions;
    QVariantList args{userId};
    const QString pattern = likePattern(query);
    for (const QString &column : columns) {
        conditions << QStringLiteral("LOWER(p.%1) LIKE ? ESCAPE '\\'").arg(column);
        args << pattern;
    }
    args << QVariant::fromValue<qlonglong>(limit);
    // The parentheses around the OR conditions are essential: AND binds tighter, so without them a
    // match in a later column would bring in inactive persons and those of other users.
    const QString sql = QStringLiteral("SELECT %1, %2 FROM persons p WHERE p.user_id = ? AND p.is_active = 1 "
                                       "AND (%3) ORDER BY p.created_at DESC, p.id DESC LIMIT ?")
                            .arg(_table.selectList(QStringLiteral("p")), countColumn(),
                                 conditions.join(QStringLiteral(" OR ")));
    return withCounts(_db.exec(sql, args));
}

qint64 PersonStore::relationCount(const QString &userId, const QString &personId)
{
    return _db.exec(QStringLiteral("SELECT COUNT(*) FROM person_relation WHERE user_id = ? AND is_active = 1 "
                                   "AND (person_id = ? OR related_person_id = ?)"),
                    {userId, personId, personId})
        .scalar()
        .toLongLong();
}

std::optional<Json> PersonStore::withRelationCount(const QString &userId, const QString &personId)
{
    auto person = RecordStore(_db, _table).find(userId, personId);
    if (person)
        (*person)["relation_count"] = relationCount(userId, personId);
    return person;
}

// Drops spaces, hyphens and parentheses from the phone, so (010) 123-4567 and 0101234567 give the
// same key; other characters, such as a leading plus, stay. The separator keeps name A1 with phone
// 23 apart from name A with phone 123.
QString PersonStore::duplicateKey(const QString &name, const QString &phone)
{
    QString digits;
    for (const QChar c : phone) {
        if (!c.isSpace() && c != u'-' && c != u'(' && c != u')')
            digits += c;
    }
    return name.trimmed() + QChar(0x1f) + digits;
}

// A null phone reads as empty text, so a person without one is keyed by name alone. Keys to be
// looked up here must come from duplicateKey() too.
QSet<QString> PersonStore::activeKeys(const QString &userId)
{
    QSet<QString> keys;
    const SqlResult rows =
        _db.exec(QStringLiteral("SELECT name, phone FROM persons WHERE user_id = ? AND is_active = 1"), {userId});
    for (const QVariantList &row : rows.rows)
        keys.insert(duplicateKey(row.at(0).toString(), row.at(1).toString()));
    return keys;
}

// Runs several updates, so the caller needs one write transaction around them, the one the clock
// belongs to. Each changed row takes its own stamp. Relations that are already inactive are not
// selected and keep the stamp they have.
void PersonStore::remove(const QString &userId, const QString &personId, StampClock &clock)
{
    RecordStore(_db, _table).setActive(userId, personId, false, clock.next(_table));
    const TableSpec &relations = RecordTables::get(RecordTables::kPersonRelation);
    const SqlResult linked = _db.exec(
        QStringLiteral("SELECT id FROM person_relation WHERE user_id = ? AND is_active = 1 "
                       "AND (person_id = ? OR related_person_id = ?) ORDER BY id"),
        {userId, personId, personId});
    RecordStore relationStore(_db, relations);
    for (const QVariantList &row : linked.rows)
        relationStore.setActive(userId, row.at(0).toString(), false, clock.next(relations));
}

} // namespace srv
