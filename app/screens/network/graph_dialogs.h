#pragma once

#include "screens/network/graph_model.h"

#include <QCoroTask>

#include <optional>

class QWidget;

// The dialogs of the relationship graph. Each opens over the page stack of
// `context` and completes when it closes.
namespace GraphDialogs {

// "图谱深度": 1 to 4, each "<n> 度关系", the current one ticked. The choice,
// or none when closed without one.
QCoro::Task<std::optional<int>> pickDepth(QWidget *context, int current);

// "关系类型筛选": one chip per choice (GraphModel::filterChoices), all
// selected when no filter is set, otherwise the filtered ones; chips toggle.
// "筛选" gives the filter of the selection (GraphModel::filterFromSelection),
// "取消" or a dismissal gives none (no change).
QCoro::Task<std::optional<GraphModel::TypeFilter>> pickTypeFilter(QWidget *context, QStringList choices,
                                                                  GraphModel::TypeFilter current);

// The node card: the name (or "我"), then "公司", "电话" with a call button,
// "价值分" and "关系度" as the node's data has them. True when "查看详情"
// was pressed (offered for everyone but me).
QCoro::Task<bool> showNodeCard(QWidget *context, GraphModel::Node node);

} // namespace GraphDialogs
