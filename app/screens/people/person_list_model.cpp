/*
 * Flattens the grouped persons into one list of rows. groupPersons collects indexes into
 * m_persons, and rebuildRows writes a section row followed by its person rows for each group. A
 * Row holds just a kind and an index, so m_persons, m_groups, m_rows and the display cache have to
 * change together, which setPersons does inside a model reset. data goes from the row through that
 * index to the group or to the cached person texts.
 */
#include "screens/people/person_list_model.h"

#include "controls/row_painter.h"

#include "utils/person_visual.h"
#include "utils/relation_types.h"

#include <QHash>

#include <algorithm>

PersonListModel::PersonListModel(QObject *parent) : QAbstractListModel(parent) {}

// Persons at 0, 1 and 2 with the types "同事", "" and "同事 " give two groups: "同事" with 0 and 2, and
// the default group with 1. If relationTypes is {"家人", "同事"}, their positions are 1 and 999, so
// "同事" comes first.
std::vector<PersonListModel::Group> PersonListModel::groupPersons(const QList<Person> &persons,
                                                                  const QStringList &relationTypes)
{
    std::vector<Group> groups;
    // Maps a type to its index in groups. The indexes hold only until the sort below reorders the
    // groups.
    QHash<QString, int> byType;
    for (int i = 0; i < persons.size(); ++i) {
        QString type = jStr(persons[i].value("my_relation_type")).trimmed();
        if (type.isEmpty())
            type = kDefaultGroup;
        auto it = byType.constFind(type);
        int g;
        if (it == byType.constEnd()) {
            g = int(groups.size());
            byType.insert(type, g);
            Group group;
            group.type = type;
            groups.push_back(std::move(group));
        } else {
            g = *it;
        }
        groups[size_t(g)].members.append(i);
    }
    // A type listed twice counts at its last position, as insert replaces the earlier value.
    QHash<QString, int> position;
    for (int i = 0; i < relationTypes.size(); ++i)
        position.insert(relationTypes[i], i);
    // Stable: equal positions keep the order of first appearance.
    std::stable_sort(groups.begin(), groups.end(), [&position](const Group &a, const Group &b) {
        // Unlisted types come after the listed ones as long as the list has no more than 999
        // entries.
        return position.value(a.type, 999) < position.value(b.type, 999);
    });
    for (Group &group : groups)
        group.color = relationTypeColor(group.type, QColor::fromRgba(kCustomGroupColor));
    return groups;
}

// Joining a list leaves no stray separator: a title without a company stands alone, and with
// neither the result is empty.
QString PersonListModel::subtitleOf(const Person &person)
{
    QStringList parts;
    const QString company = person.company();
    const QString title = person.title();
    if (!company.isEmpty())
        parts << company;
    if (!title.isEmpty())
        parts << title;
    return parts.join(QStringLiteral(" · "));
}

int PersonListModel::relationCountOf(const Person &person)
{
    const Json &v = person.value("relation_count");
    // Reads any JSON number through double and cuts off the fraction, so 2.7 becomes 2. A number
    // sent as a string counts as 0.
    if (v.is_number())
        return int(v.get<double>());
    return 0;
}

void PersonListModel::setPersons(const QList<Person> &persons, bool hasMore, const QStringList &relationTypes)
{
    beginResetModel();
    m_persons = persons;
    m_hasMore = hasMore;
    m_groups = groupPersons(m_persons, relationTypes);
    // The cache is indexed by person, so old entries would belong to the wrong persons. Both
    // vectors also get the new length here, which displayAt relies on.
    m_display.assign(size_t(m_persons.size()), PersonDisplay{});
    m_displayReady.assign(size_t(m_persons.size()), false);
    rebuildRows();
    endResetModel();
}

// The extra row is always the last one. With 12 rows it is inserted at 12, and later removed from
// 13 rows at 12. The early return prevents a second extra row, or the removal of a row of another
// kind.
void PersonListModel::setHasMore(bool hasMore)
{
    if (hasMore == m_hasMore)
        return;
    const int last = int(m_rows.size());
    if (hasMore) {
        beginInsertRows({}, last, last);
        m_hasMore = true;
        m_rows.push_back({RowKind::More, 0});
        endInsertRows();
    } else {
        beginRemoveRows({}, last - 1, last - 1);
        m_hasMore = false;
        m_rows.pop_back();
        endRemoveRows();
    }
}

// Sends no signals itself, so it must run between beginResetModel and endResetModel, after
// m_groups is up to date.
void PersonListModel::rebuildRows()
{
    m_rows.clear();
    // Each person is in exactly one group, so 5 persons in 2 groups need at most 5 + 2 + 1 = 8
    // rows.
    m_rows.reserve(size_t(m_persons.size()) + m_groups.size() + 1);
    for (size_t g = 0; g < m_groups.size(); ++g) {
        m_rows.push_back({RowKind::Section, int(g)});
        for (int member : m_groups[g].members)
            m_rows.push_back({RowKind::Person, member});
    }
    if (m_hasMore)
        m_rows.push_back({RowKind::More, 0});
}

// Accepts any row number, unlike kindAt and displayAt. The pointer goes into m_persons and must
// not be kept beyond the next setPersons.
const Person *PersonListModel::personAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()) || m_rows[size_t(row)].kind != RowKind::Person)
        return nullptr;
    return &m_persons[m_rows[size_t(row)].index];
}

// For person rows only: on a section row the index would mean a group. It is const yet fills the
// mutable cache, and the reference holds until the next setPersons.
const PersonListModel::PersonDisplay &PersonListModel::displayAt(int row) const
{
    const int i = m_rows[size_t(row)].index;
    if (!m_displayReady[size_t(i)]) {
        const Person &p = m_persons[i];
        PersonDisplay &d = m_display[size_t(i)];
        d.name = p.name();
        d.subtitle = subtitleOf(p);
        d.initials = initialsOf(d.name);
        d.avatar = avatarColorFor(d.name);
        d.relationCount = relationCountOf(p);
        m_displayReady[size_t(i)] = true;
    }
    return m_display[size_t(i)];
}

int PersonListModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has 0 rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

Qt::ItemFlags PersonListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (kindAt(index.row()) == RowKind::Person)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled;
}

QVariant PersonListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const int row = index.row();
    const Row &r = m_rows[size_t(row)];
    // Answered before the switch because the delegate asks every row for its kind, the extra one
    // included.
    if (role == KindRole)
        return int(r.kind);
    switch (r.kind) {
    case RowKind::Section: {
        const Group &g = m_groups[size_t(r.index)];
        switch (role) {
        case Qt::DisplayRole:
        case LabelRole: return g.type;
        case CountRole: return int(g.members.size());
        case ColorRole: return g.color;
        case Qt::AccessibleTextRole:
            return RowPainter::accessibleText({g.type, QStringLiteral("%1 人").arg(g.members.size())});
        default: return {};
        }
    }
    case RowKind::Person: {
        const PersonDisplay &d = displayAt(row);
        switch (role) {
        case Qt::DisplayRole:
        case LabelRole: return d.name;
        case SubtitleRole: return d.subtitle;
        case Qt::AccessibleTextRole: return RowPainter::accessibleText({d.name, d.subtitle});
        case InitialsRole: return d.initials;
        case ColorRole: return d.avatar;
        case RelationCountRole: return d.relationCount;
        case PersonIdRole: return m_persons[r.index].id();
        default: return {};
        }
    }
    case RowKind::More:
        return role == Qt::AccessibleTextRole ? QVariant(QStringLiteral("加载更多")) : QVariant();
    }
    return {};
}
