#pragma once

#include "models/person.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// The rows of the people tab: the persons grouped by their relation type, a
// section row before each group, and an extra last row while more pages can
// be loaded. The grouping is computed once per data change (setPersons);
// the text shown for a person is computed the first time a row is drawn and
// kept until the next change.
class PersonListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class RowKind { Section, Person, More };

    enum Roles {
        KindRole = Qt::UserRole + 1, // RowKind as int
        LabelRole,                   // section: the type; person: the name
        CountRole,                   // section: persons in the group
        ColorRole,                   // section colour / avatar colour
        SubtitleRole,                // "company · title"
        InitialsRole,
        RelationCountRole,           // relation_count, 0 when absent
        PersonIdRole,
    };

    static inline const QString kDefaultGroup = QStringLiteral("我的联系人");
    static constexpr QRgb kCustomGroupColor = 0xFF5C6BC0;

    // What the delegate draws for one person, computed once per data change.
    struct PersonDisplay {
        QString name;
        QString subtitle;
        QString initials;
        QColor avatar;
        int relationCount = 0;
    };

    struct Row {
        RowKind kind = RowKind::Person;
        int index = 0; // person: index into persons(); section: group index
    };

    struct Group {
        QString type;
        QColor color;
        QList<int> members; // indexes into persons(), in list order
    };

    explicit PersonListModel(QObject *parent = nullptr);

    // Regroups (the relation types decide the group order).
    void setPersons(const QList<Person> &persons, bool hasMore, const QStringList &relationTypes);
    // Shows or hides the extra last row without regrouping.
    void setHasMore(bool hasMore);

    const QList<Person> &persons() const { return m_persons; }
    const std::vector<Group> &groups() const { return m_groups; }
    RowKind kindAt(int row) const { return m_rows[size_t(row)].kind; }
    // The person of a person row (null for other rows).
    const Person *personAt(int row) const;
    const PersonDisplay &displayAt(int row) const;
    const Group &groupAt(int row) const { return m_groups[size_t(m_rows[size_t(row)].index)]; }
    bool hasMore() const { return m_hasMore; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The grouping on its own: groups by trimmed my_relation_type (blank ->
    // "我的联系人"), ordered by the type's position in `relationTypes`
    // (999 when absent), ties in order of first appearance.
    static std::vector<Group> groupPersons(const QList<Person> &persons, const QStringList &relationTypes);
    // "company · title" of the non-empty ones.
    static QString subtitleOf(const Person &person);
    static int relationCountOf(const Person &person);

private:
    void rebuildRows();

    QList<Person> m_persons;
    std::vector<Group> m_groups;
    std::vector<Row> m_rows;
    mutable std::vector<PersonDisplay> m_display; // by person index
    mutable std::vector<bool> m_displayReady;
    bool m_hasMore = false;
};
