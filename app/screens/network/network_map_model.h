#pragma once

#include "models/person.h"
#include "screens/network/network_map_logic.h"

#include <QAbstractListModel>
#include <QList>

// The rows of the network map: the "我" disc, then per group a header row
// and one row per person (the last closing the group's card), with a gap
// before each group.
class NetworkMapModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { Me, Gap, Header, Person };
    enum Roles {
        KindRole = Qt::UserRole + 1,
        GroupRole,      // group name (header and person rows)
        CountRole,      // header: number of persons
        SecondLineRole, // person: company, else phone
        PhoneRole,      // person: the phone
        LastRole,       // person: last row of its card
    };

    explicit NetworkMapModel(QObject *parent = nullptr);

    void setGroups(QList<NetworkMapLogic::Group> groups);
    const QList<NetworkMapLogic::Group> &groups() const { return m_groups; }
    Kind kind(int row) const;
    // The person of a person row.
    const Person *personAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    struct Row {
        Kind kind;
        int group = -1;
        int person = -1;
    };
    QList<NetworkMapLogic::Group> m_groups;
    QList<Row> m_rows;
};

Q_DECLARE_METATYPE(NetworkMapModel::Kind)
