/*
 * Sorts persons into named groups for the network map and supplies the texts, colours and icons
 * that go with them. group() collects by name in one pass and then copies the groups out in
 * display order. groupName() files persons without a type under kUngrouped, the name that
 * groupColor() and groupIcon() test for.
 */
#include "screens/network/network_map_logic.h"

#include "config/theme.h"
#include "utils/relation_types.h"

#include <QHash>

namespace NetworkMapLogic {

QString groupName(const Person &person)
{
    const QString type = person.myRelationType();
    return type.isEmpty() ? kUngrouped : type;
}

QList<Group> group(const QList<Person> &persons)
{
    QList<Group> met;
    // Holds positions in `met` rather than pointers, because appending a group may move the list's
    // storage.
    QHash<QString, int> index;
    for (const Person &p : persons) {
        const QString name = groupName(p);
        auto it = index.constFind(name);
        if (it == index.cend()) {
            it = index.insert(name, int(met.size()));
            met.append(Group{name, {}});
        }
        met[it.value()].persons.append(p);
    }
    QList<Group> out;
    const QStringList &builtIn = RelationTypes::builtIn();
    for (const QString &name : builtIn) {
        if (const auto it = index.constFind(name); it != index.cend())
            out.append(met[it.value()]);
    }
    // Built-in names were copied above, so skipping them here keeps a group from appearing twice.
    for (const Group &g : met) {
        if (!builtIn.contains(g.name))
            out.append(g);
    }
    return out;
}

QString secondLine(const Person &person)
{
    const QString company = person.company();
    return company.isEmpty() ? person.phone() : company;
}

QString shownName(const Person &person)
{
    const QString name = person.name();
    return name.isEmpty() ? QStringLiteral("?") : name;
}

QColor groupColor(const QString &name)
{
    const QColor grey = QColor::fromRgba(Theme::kTextMuted);
    if (name == kUngrouped)
        return grey;
    return relationTypeColor(name, grey);
}

QString groupIcon(const QString &name)
{
    if (name == kUngrouped)
        return QStringLiteral("person_outline");
    return relationTypeIcon(name);
}

} // namespace NetworkMapLogic
