#pragma once

#include "screens/network/graph_model.h"

#include <QPointF>
#include <QPolygonF>
#include <QSizeF>

#include <atomic>
#include <cstdint>
#include <vector>

// Where the nodes of a graph go, and the geometry the canvas draws and
// hit-tests with. Plain functions: the layout runs on a worker thread, the
// tests and benchmarks call them directly.
//
// Layout box: the canvas (window width, 0.65 × window height), each side
// at least 90 × √n so that large networks keep their spacing (the canvas
// fits the box into view on load). Start: me 100 below the middle, the
// centre person 100 above, everyone else at a random angle and a radius of
// 80–179 around it (scaled up with √n for large networks), drawn from a
// generator seeded by the caller; points that coincide are nudged apart.
// Then 80 rounds of repulsion (2500 / d²), springs (rest 100, 0.015) and
// gravity (0.003) moving no node more than 8 a round: every pair up to
// kBarnesHutAbove
// nodes, a Barnes–Hut quadtree above. Finally every point is clamped 60
// inside the box.
namespace GraphLayout {

inline constexpr int kIterations = 80;
inline constexpr int kBarnesHutAbove = 500;
inline constexpr double kMeRadius = 38;
inline constexpr double kOtherRadius = 26;
inline constexpr double kMeHitHalf = 34;
inline constexpr double kOtherHitHalf = 24;
inline constexpr double kMargin = 60;

// The canvas of a window: its width and 0.65 times its height.
QSizeF canvasSize(QSizeF window);
// The layout box for `nodeCount` nodes on `canvas`.
QSizeF layoutBox(QSizeF canvas, int nodeCount);

struct Options {
    std::uint32_t seed = 0;
    int iterations = kIterations;
    int barnesHutAbove = kBarnesHutAbove;
    double theta = 0.8;                     // Barnes–Hut opening angle
    const std::atomic<bool> *cancel = nullptr; // checked every round
};

// The start points in node order.
std::vector<QPointF> startPositions(const GraphModel::Graph &graph, QSizeF box, std::uint32_t seed);
// Moves points that coincide with an earlier one a little apart (a zero
// distance gives no push, so they would never separate).
void separateCoincident(std::vector<QPointF> &positions);
// The force rounds; false when cancelled (positions are then partial).
bool relax(const GraphModel::Graph &graph, std::vector<QPointF> &positions, QSizeF box, const Options &options);
// Clamps every point to [60, box − 60] on both axes.
void clampAll(std::vector<QPointF> &positions, QSizeF box);
// The whole layout; empty when cancelled.
std::vector<QPointF> layout(const GraphModel::Graph &graph, QSizeF box, const Options &options);

// `value` within [low, high]; the middle of the two when low passes high.
double clampRange(double value, double low, double high);

// Where a node is at animation progress t (0..1): from the middle of the
// box out to its final point.
QPointF animated(QPointF final, QSizeF box, double t);

// Disc radius and hit half-width of a node.
double radius(const GraphModel::Node &node);
double hitHalfWidth(const GraphModel::Node &node);
// The node under `point` (box coordinates): the top-most (last drawn) one
// whose hit square holds it, or -1.
int hitTest(const GraphModel::Graph &graph, const std::vector<QPointF> &positions, QPointF point);

// The arrowhead of an edge from `from` to a disc of `targetRadius` at
// `to`: a triangle of side 8 whose tip sits on the disc's rim. Empty when
// the two points coincide or the disc covers the start.
QPolygonF arrowHead(QPointF from, QPointF to, double targetRadius, double size = 8);

} // namespace GraphLayout
