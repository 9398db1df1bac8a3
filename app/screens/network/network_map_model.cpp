/*
 * Flattens a list of person groups into the rows of one list view. setGroups() stores the groups
 * and builds a row table that holds only a kind and indexes into them. The lookups by row number
 * go through that table to reach the group and the person. Both lists are therefore replaced
 * together, inside one model reset.
 */
#include "screens/network/network_map_model.h"

NetworkMapModel::NetworkMapModel(QObject *parent) : QAbstractListModel(parent) {}

void NetworkMapModel::setGroups(QList<NetworkMapLogic::Group> groups)
{
    beginResetModel();
    m_groups = std::move(groups);
    m_rows.clear();
    m_rows.append(Row{Kind::Me});
    // Two groups with 2 and 1 persons give Me, Gap, Header, Person, Person, Gap, Header, Person: 8
    // rows. A group without persons still gets its gap and header.
    for (int g = 0; g < m_groups.size(); ++g) {
        m_rows.append(Row{Kind::Gap, g});
        m_rows.append(Row{Kind::Header, g});
        for (int p = 0; p < m_groups[g].persons.size(); ++p)
            m_rows.append(Row{Kind::Person, g, p});
    }
    endResetModel();
}

NetworkMapModel::Kind NetworkMapModel::kind(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].kind : Kind::Gap;
}

const Person *NetworkMapModel::personAt(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].kind != Kind::Person)
        return nullptr;
    // The pointer leads into m_groups, so it must not be kept beyond the next setGroups().
    return &m_groups[m_rows[row].group].persons[m_rows[row].person];
}

int NetworkMapModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant NetworkMapModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    if (role == KindRole)
        return QVariant::fromValue(row.kind);
    // Only the Me row keeps the default group of -1; it must leave here, before the group is used
    // as an index.
    if (row.group < 0)
        return role == Qt::DisplayRole && row.kind == Kind::Me ? QVariant(QStringLiteral("我")) : QVariant();
    const NetworkMapLogic::Group &group = m_groups[row.group];
    switch (role) {
    case GroupRole: return group.name;
    case CountRole: return int(group.persons.size());
    default: break;
    }
    if (row.kind == Kind::Header)
        return role == Qt::DisplayRole || role == Qt::AccessibleTextRole
                   ? QVariant(group.name + QStringLiteral(" ") + QString::number(group.persons.size()))
                   : QVariant();
    if (row.kind != Kind::Person)
        return {};
    const Person &p = group.persons[row.person];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return NetworkMapLogic::shownName(p);
    case SecondLineRole: return NetworkMapLogic::secondLine(p);
    case PhoneRole: return p.phone();
    case LastRole: return row.person == group.persons.size() - 1;
    default: return {};
    }
}
