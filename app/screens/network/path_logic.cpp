/*
 * Widget-free helpers for the path screen: some narrow a list of persons down to possible targets,
 * the others turn a step or an edge of a found path into text and colour. They keep no state, so
 * each result depends on the arguments alone.
 */
#include "screens/network/path_logic.h"

#include "config/theme.h"
#include "screens/network/graph_model.h"
#include "utils/relation_meta.h"

namespace PathLogic {

QList<Person> candidates(const QList<Person> &persons, const QString &startId)
{
    QList<Person> out;
    for (const Person &p : persons) {
        if (p.id() == startId || !p.isActive())
            continue;
        out.append(p);
    }
    return out;
}

QList<Person> filtered(const QList<Person> &candidates, const QString &text)
{
    if (text.isEmpty())
        return candidates;
    QList<Person> out;
    for (const Person &p : candidates) {
        if (p.name().contains(text, Qt::CaseInsensitive))
            out.append(p);
    }
    return out;
}

Badge badge(int index, int count)
{
    if (index == 0)
        return {QStringLiteral("发起人"), QColor::fromRgba(Theme::kPrimary)};
    // In a chain of 4, index 3 is the target, while index 2 falls through and reads "#3".
    if (index == count - 1)
        return {QStringLiteral("目标人"), QColor::fromRgba(Theme::kSuccess)};
    return {QStringLiteral("#") + QString::number(index + 1), QColor::fromRgba(Theme::kTextMuted)};
}

Pill pill(const Json &edge)
{
    // A missing key or an edge that is not an object becomes a default Json, so the steps below
    // still produce a pill.
    const Json type = edge.is_object() && edge.contains("type") ? edge["type"] : Json();
    const Json label = edge.is_object() && edge.contains("label") ? edge["label"] : Json();
    Pill out;
    // The colour and the fallback label are looked up by this normalised type, not by the raw text
    // of the edge.
    out.type = GraphModel::edgeValue(jStrOrNull(type));
    out.color = relationEdgeColor(out.type);
    if (const auto text = jStrOrNull(label))
        out.text = *text;
    else
        out.text = relationEdgeLabel(out.type);
    if (out.text.isEmpty())
        out.text = QStringLiteral("关系");
    return out;
}

QString headerText(int edgeCount)
{
    return QStringLiteral("发现 ") + QString::number(edgeCount) + QStringLiteral(" 层关系链路");
}

QString initial(const QString &name)
{
    return GraphModel::leadingChars(name, 1);
}

} // namespace PathLogic
