#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Label and colour of the type of a relation between two persons
// (`relation_type` of a relation, `type` in the network and path replies),
// read against the RelationEdgeType values. Names that are not one of those
// values (relation types chosen in the person editor) show as themselves in
// the colour of "other".

// Wire value -> colour / label, in the enumeration's index order; built on
// first use.
const QList<std::pair<QString, QColor>> &kRelationEdgeColors();
const QList<std::pair<QString, QString>> &kRelationEdgeLabels();

// The colour of the edge type with that wire value (exact match);
// 0xFF607D8B for none, empty or any other value.
QColor relationEdgeColor(const std::optional<QString> &value);
// The label of the edge type with that wire value; otherwise the value
// itself when not empty; otherwise "其他".
QString relationEdgeLabel(const std::optional<QString> &value);
