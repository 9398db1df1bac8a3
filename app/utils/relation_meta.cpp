/*
 * Copies wire values, colours and labels from RelationEdgeType into two tables, once each, and
 * answers lookups by scanning them. An edge type added to the enumeration therefore shows up here
 * without a change.
 */
#include "utils/relation_meta.h"

#include "models/enums.h"

namespace {
// The same value as the colour of "其他" among the built-in types in relation_types.cpp; keep the
// two equal.
constexpr QRgb kUnknownEdgeColor = 0xFF607D8B;
}

const QList<std::pair<QString, QColor>> &kRelationEdgeColors()
{
    static const QList<std::pair<QString, QColor>> table = [] {
        QList<std::pair<QString, QColor>> out;
        for (const RelationEdgeType &t : RelationEdgeType::values())
            out.append({t.wire(), t.color()});
        return out;
    }();
    return table;
}

const QList<std::pair<QString, QString>> &kRelationEdgeLabels()
{
    static const QList<std::pair<QString, QString>> table = [] {
        QList<std::pair<QString, QString>> out;
        for (const RelationEdgeType &t : RelationEdgeType::values())
            out.append({t.wire(), t.label()});
        return out;
    }();
    return table;
}

QColor relationEdgeColor(const std::optional<QString> &value)
{
    if (value && !value->isEmpty()) {
        for (const auto &[wire, color] : kRelationEdgeColors()) {
            if (wire == *value)
                return color;
        }
    }
    return QColor::fromRgba(kUnknownEdgeColor);
}

QString relationEdgeLabel(const std::optional<QString> &value)
{
    if (!value || value->isEmpty())
        return QStringLiteral("其他");
    for (const auto &[wire, label] : kRelationEdgeLabels()) {
        if (wire == *value)
            return label;
    }
    // An unknown type keeps its own name as the label, whereas relationEdgeColor gives it the
    // shared fallback colour.
    return *value;
}
