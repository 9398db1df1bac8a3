#pragma once

#include <QString>

#include <functional>

class QWidget;

// Openers of the network views (relationship graph, path between two
// persons, mind map). The screens that draw them set these on the
// application context when they are wired in; while one is unset the
// buttons that would open it are shown disabled with kNetworkViewPending.
struct NetworkViews {
    std::function<void(QWidget *context)> openMindMap;
    std::function<void(QWidget *context, const QString &personId, const QString &name)> openGraph;
    std::function<void(QWidget *context, const QString &personId, const QString &name)> openPath;
};

inline const QString kNetworkViewPending = QStringLiteral("人脉网络视图即将推出");
