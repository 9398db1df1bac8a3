/*
 * Computes where the nodes of a graph go and supplies the geometry for drawing and hit-testing
 * them. layout() runs the stages in order: seeded start points, force rounds that move them in
 * place, then a final clamp into the box. The stages share nothing but the position vector, whose
 * index is the node's index in the graph. Above a node limit the pairwise repulsion is replaced by
 * a quadtree rebuilt for each round. The remaining functions are pure geometry on box coordinates.
 */
#include "screens/network/graph_layout.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

namespace GraphLayout {

namespace {

constexpr double kRepulsion = 2500;
constexpr double kRestLength = 100;
constexpr double kSpring = 0.015;
constexpr double kGravity = 0.003;
constexpr double kMaxStep = 8;
constexpr double kSpacing = 90;       // room per node when the box grows
// In radians, about 137.5 degrees. Successive multiples keep landing in fresh directions, which
// suits picking one more direction after several are used.
constexpr double kGoldenAngle = 2.399963229728653;

double length(QPointF v) { return std::hypot(v.x(), v.y()); }

// Repulsion of b on a (a += , b -=), with the zero-distance case given a
// fixed direction so that coincident points still part.
inline void repel(QPointF &fa, QPointF &fb, QPointF pa, QPointF pb, int a, int b)
{
    QPointF v = pa - pb;
    if (v.x() == 0 && v.y() == 0) {
        const double angle = (a * 31 + b) * kGoldenAngle;
        v = QPointF(std::cos(angle), std::sin(angle)) * 1e-3;
    }
    // The added 0.1 keeps the divisions defined and bounds the push. Points 100 apart get about
    // 0.25 each; the 0.001 stand-off of a coincident pair gives about 2426, which relax() later
    // cuts to a step of kMaxStep.
    const double d = length(v) + 0.1;
    const QPointF push = v / d * (kRepulsion / (d * d));
    fa += push;
    fb -= push;
}

// ---- Barnes–Hut ------------------------------------------------------------

struct Cell {
    double cx, cy, half;      // square: centre and half side
    double mass = 0;
    double mx = 0, my = 0;    // centre of mass once summed
    // Indices into QuadTree::m_cells, -1 where no body has fallen yet. Bit 0 of the slot means the
    // greater-x half, bit 1 the greater-y half.
    int child[4] = {-1, -1, -1, -1};
    int first = -1;           // leaf: first body of its chain
    bool leaf = true;
};

// The constructor does all the building: bounds, insertion, then the mass sums that force() relies
// on. It keeps a reference to the points, so they must outlive the tree and must not move while it
// is queried. At least one point is required.
class QuadTree {
public:
    QuadTree(const std::vector<QPointF> &points) : m_points(points), m_next(points.size(), -1)
    {
        double x0 = points[0].x(), x1 = x0, y0 = points[0].y(), y1 = y0;
        for (const QPointF &p : points) {
            x0 = std::min(x0, p.x());
            x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y());
            y1 = std::max(y1, p.y());
        }
        // Half the longer side plus 1, so every point lies strictly inside the root square. A 300
        // by 200 spread gives 151; points all in one place still give 1.5 rather than a cell of no
        // size.
        const double half = std::max({x1 - x0, y1 - y0, 1.0}) / 2 + 1;
        m_cells.reserve(points.size() * 2 + 1);
        m_cells.push_back(Cell{(x0 + x1) / 2, (y0 + y1) / 2, half});
        for (int i = 0; i < int(points.size()); ++i)
            insert(0, i, 0);
        sum(0);
    }

    // Repulsion on body i from every other body, far cells as one mass.
    QPointF force(int i, double theta) const
    {
        const QPointF p = m_points[std::size_t(i)];
        QPointF f(0, 0);
        // Each inner cell popped pushes at most four children, a net gain of three a level.
        // Splitting stops at depth 40, so at most about 121 entries are waiting at once.
        int stack[256];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Cell &c = m_cells[std::size_t(stack[--top])];
            if (c.mass == 0)
                continue;
            if (c.leaf) {
                QPointF ignored;
                for (int j = c.first; j >= 0; j = m_next[std::size_t(j)]) {
                    if (j != i)
                        repel(f, ignored, p, m_points[std::size_t(j)], std::min(i, j), std::max(i, j));
                }
                continue;
            }
            const QPointF v = p - QPointF(c.mx, c.my);
            const double dist = length(v);
            // Cell side over distance: with theta 0.8, a cell of side 100 is taken as one mass
            // once its centre of mass is more than 125 away. A smaller theta opens more cells,
            // which is more exact and slower.
            if (dist > 0 && 2 * c.half / dist < theta) {
                const double d = dist + 0.1;
                // The same law as repel(), multiplied by the number of bodies in the cell.
                f += v / d * (kRepulsion * c.mass / (d * d));
                continue;
            }
            for (int k : c.child) {
                if (k >= 0 && top < 256)
                    stack[top++] = k;
            }
        }
        return f;
    }

private:
    int quadrant(const Cell &c, QPointF p) const
    {
        return (p.x() >= c.cx ? 1 : 0) + (p.y() >= c.cy ? 2 : 0);
    }

    // Walks down from `cell` until the body finds an empty leaf or joins a chain, splitting
    // occupied leaves on the way. childOf() can reallocate m_cells, so the reference `c` is
    // fetched anew on each turn and not used once a split has begun adding cells.
    void insert(int cell, int body, int depth)
    {
        for (;;) {
            Cell &c = m_cells[std::size_t(cell)];
            const QPointF p = m_points[std::size_t(body)];
            if (c.leaf) {
                if (c.first < 0) {
                    c.first = body;
                    return;
                }
                // Same point, or deep enough: keep them together in one leaf.
                if (depth >= 40 || m_points[std::size_t(c.first)] == p) {
                    // The new body becomes the head of the chain: adding 7 to a leaf that holds 3
                    // gives 7, 3, end. QPointF's == is approximate, so nearly equal points are
                    // chained too.
                    m_next[std::size_t(body)] = c.first;
                    c.first = body;
                    return;
                }
                const int moved = c.first;
                c.first = -1;
                c.leaf = false;
                for (int j = moved; j >= 0;) {
                    // The next link is saved before it is cleared, as the reinsertion writes
                    // m_next for the same body.
                    const int next = m_next[std::size_t(j)];
                    m_next[std::size_t(j)] = -1;
                    insert(childOf(cell, m_points[std::size_t(j)]), j, depth + 1);
                    j = next;
                }
            }
            cell = childOf(cell, p);
            ++depth;
        }
    }

    // Creates the child on first use and returns an index, since a reference would not survive the
    // growth of m_cells. For the same reason the cell is looked up again after push_back.
    int childOf(int cell, QPointF p)
    {
        const int q = quadrant(m_cells[std::size_t(cell)], p);
        if (m_cells[std::size_t(cell)].child[q] < 0) {
            const Cell &c = m_cells[std::size_t(cell)];
            const double h = c.half / 2;
            // Half the size, shifted by half the parent's half side: a parent centred on (0, 0)
            // with half 8 puts child 1 at (4, -4) with half 4.
            Cell sub{c.cx + ((q & 1) ? h : -h), c.cy + ((q & 2) ? h : -h), h};
            m_cells.push_back(sub);
            m_cells[std::size_t(cell)].child[q] = int(m_cells.size()) - 1;
        }
        return m_cells[std::size_t(cell)].child[q];
    }

    // Children are summed first, and each one's mean is multiplied back by its mass. Masses 1 at x
    // = 0 and 3 at x = 40 give a mean of 30.
    void sum(int cell)
    {
        Cell &c = m_cells[std::size_t(cell)];
        double mass = 0, mx = 0, my = 0;
        if (c.leaf) {
            for (int j = c.first; j >= 0; j = m_next[std::size_t(j)]) {
                mass += 1;
                mx += m_points[std::size_t(j)].x();
                my += m_points[std::size_t(j)].y();
            }
        } else {
            for (int k : c.child) {
                if (k < 0)
                    continue;
                sum(k);
                const Cell &s = m_cells[std::size_t(k)];
                mass += s.mass;
                mx += s.mx * s.mass;
                my += s.my * s.mass;
            }
        }
        Cell &d = m_cells[std::size_t(cell)];
        d.mass = mass;
        d.mx = mass > 0 ? mx / mass : d.cx;
        d.my = mass > 0 ? my / mass : d.cy;
    }

    const std::vector<QPointF> &m_points;
    std::vector<int> m_next;
    std::vector<Cell> m_cells;
};

// The exact bit pattern, usable as a hash key; only identical doubles match, so 0.0 and -0.0 count
// as different.
quint64 bits(double value)
{
    quint64 out;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

} // namespace

QSizeF canvasSize(QSizeF window)
{
    return {window.width(), window.height() * 0.65};
}

QSizeF layoutBox(QSizeF canvas, int nodeCount)
{
    // A square of kSpacing per node at least, the canvas at least.
    const double side = kSpacing * std::sqrt(double(std::max(nodeCount, 0)));
    // Each side grows on its own. On a 1280 by 520 canvas, 100 nodes need 900 and give 1280 by
    // 900; 400 nodes need 1800 and give 1800 by 1800.
    return {std::max(canvas.width(), side), std::max(canvas.height(), side)};
}

std::vector<QPointF> startPositions(const GraphModel::Graph &graph, QSizeF box, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> angles(0, 359);
    std::uniform_int_distribution<int> radii(0, 99);
    const QPointF c(box.width() / 2, box.height() / 2);
    // Large networks start spread over the grown box.
    const double spread = std::max(1.0, kSpacing * std::sqrt(double(graph.nodes.size())) * 0.4 / 180);
    std::vector<QPointF> out;
    out.reserve(graph.nodes.size());
    for (const GraphModel::Node &node : graph.nodes) {
        if (node.isMe) {
            out.push_back(c + QPointF(0, 100));
        } else if (node.isCentre) {
            out.push_back(c - QPointF(0, 100));
        } else {
            // The angle is drawn before the radius in a separate statement, which fixes the order
            // of draws. Changing that order, or drawing for me or the centre person, would change
            // the layout a seed produces.
            const double a = angles(random) * std::numbers::pi / 180;
            // The spread stays 1 up to 25 nodes; for 400 it is 90 × 20 × 0.4 / 180 = 4, so radii
            // run from 320 to 716.
            const double r = (80 + radii(random)) * spread;
            out.push_back(c + QPointF(std::cos(a) * r, std::sin(a) * r));
        }
    }
    // Whole degrees and whole radii make it possible for two nodes to draw the same point.
    separateCoincident(out);
    return out;
}

void separateCoincident(std::vector<QPointF> &positions)
{
    QSet<std::pair<quint64, quint64>> taken;
    taken.reserve(qsizetype(positions.size()));
    for (QPointF &p : positions) {
        const QPointF origin = p;
        // Each try starts again from the original point, turning by the golden angle and reaching
        // one unit further. The second copy of a point moves 1 unit away; a third finds that spot
        // taken and lands 2 units away.
        for (int k = 0; taken.contains({bits(p.x()), bits(p.y())}); ++k) {
            const double a = k * kGoldenAngle;
            p = origin + QPointF(std::cos(a), std::sin(a)) * (1.0 + k);
        }
        taken.insert({bits(p.x()), bits(p.y())});
    }
}

// All forces of a round are summed from the positions at its start before any node moves, so the
// result does not depend on who moves first.
bool relax(const GraphModel::Graph &graph, std::vector<QPointF> &positions, QSizeF box, const Options &options)
{
    const int n = int(positions.size());
    const QPointF c(box.width() / 2, box.height() / 2);
    std::vector<QPointF> force(static_cast<std::size_t>(n));
    for (int round = 0; round < options.iterations; ++round) {
        // The flag carries no other data, so relaxed ordering is enough. It is read only at the
        // start of a round: a cancel during the last round goes unnoticed and the call returns
        // true.
        if (options.cancel && options.cancel->load(std::memory_order_relaxed))
            return false;
        std::fill(force.begin(), force.end(), QPointF(0, 0));
        if (n > options.barnesHutAbove) {
            const QuadTree tree(positions);
            for (int i = 0; i < n; ++i)
                force[std::size_t(i)] = tree.force(i, options.theta);
        } else {
            for (int i = 0; i < n; ++i) {
                for (int j = i + 1; j < n; ++j)
                    repel(force[std::size_t(i)], force[std::size_t(j)], positions[std::size_t(i)],
                          positions[std::size_t(j)], i, j);
            }
        }
        for (const GraphModel::Edge &e : graph.edges) {
            if (e.from < 0 || e.to < 0 || e.from >= n || e.to >= n)
                continue;
            const QPointF v = positions[std::size_t(e.to)] - positions[std::size_t(e.from)];
            const double d = length(v) + 0.1;
            // Positive beyond the rest length, negative below it: at distance 200 the ends are
            // drawn together with about 1.5, at 50 they are pushed apart with about 0.75. An edge
            // from a node to itself adds nothing.
            const QPointF pull = v / d * ((d - kRestLength) * kSpring);
            force[std::size_t(e.from)] += pull;
            force[std::size_t(e.to)] -= pull;
        }
        for (int i = 0; i < n; ++i) {
            QPointF &f = force[std::size_t(i)];
            // Gravity grows with the distance from the middle: 0.9 at 300 away. It keeps parts of
            // the graph without connecting edges from drifting off.
            f += (c - positions[std::size_t(i)]) * kGravity;
            const double l = length(f);
            // The force is used directly as a step, capped in length but not in direction: 0.5
            // moves the node 0.5, 2426 moves it 8. A zero force has no direction to divide out.
            if (l > 0)
                positions[std::size_t(i)] += f / l * std::min(l, kMaxStep);
        }
    }
    return true;
}

double clampRange(double value, double low, double high)
{
    // std::clamp is undefined when low exceeds high, which happens in a box narrower than two
    // margins: a side of 100 gives 60 and 40, so the point goes to 50.
    if (low > high)
        return (low + high) / 2;
    return std::clamp(value, low, high);
}

void clampAll(std::vector<QPointF> &positions, QSizeF box)
{
    for (QPointF &p : positions) {
        p.setX(clampRange(p.x(), kMargin, box.width() - kMargin));
        p.setY(clampRange(p.y(), kMargin, box.height() - kMargin));
    }
}

// An empty result also comes from a graph without nodes, so it does not by itself prove a cancel.
std::vector<QPointF> layout(const GraphModel::Graph &graph, QSizeF box, const Options &options)
{
    std::vector<QPointF> positions = startPositions(graph, box, options.seed);
    if (!relax(graph, positions, box, options))
        return {};
    clampAll(positions, box);
    return positions;
}

QPointF animated(QPointF final, QSizeF box, double t)
{
    const QPointF m(box.width() / 2, box.height() / 2);
    if (t <= 0)
        return m;
    // Capped at 1, so a larger t cannot carry the node past its place. In an 800 by 600 box, a
    // node bound for (600, 300) is at (500, 300) when t is 0.5.
    return m + (final - m) * std::min(t, 1.0);
}

double radius(const GraphModel::Node &node)
{
    return node.isMe || node.isCentre ? kMeRadius : kOtherRadius;
}

// Half the side of a square, not a radius. At 34 against a disc of 38 it misses the disc's
// outermost edge along the axes, while its corners reach about 48 from the centre.
double hitHalfWidth(const GraphModel::Node &node)
{
    return node.isMe || node.isCentre ? kMeHitHalf : kOtherHitHalf;
}

int hitTest(const GraphModel::Graph &graph, const std::vector<QPointF> &positions, QPointF point)
{
    // The shorter of the two lists bounds the search, so a node without a position is not tested.
    const int n = int(std::min(graph.nodes.size(), positions.size()));
    for (int i = n - 1; i >= 0; --i) {
        const double half = hitHalfWidth(graph.nodes[std::size_t(i)]);
        const QPointF d = point - positions[std::size_t(i)];
        if (std::abs(d.x()) <= half && std::abs(d.y()) <= half)
            return i;
    }
    return -1;
}

QPolygonF arrowHead(QPointF from, QPointF to, double targetRadius, double size)
{
    const QPointF v = to - from;
    const double len = length(v);
    // Also keeps the division by len below from seeing zero.
    if (len <= targetRadius || len == 0)
        return {};
    const QPointF tip = to - v / len * targetRadius;
    const double theta = std::atan2(v.y(), v.x());
    // 30 degrees to either side of the edge, which with two equal sides makes the head
    // equilateral. From (0, 0) to (100, 0) with radius 26, the tip is at (74, 0) and the corners
    // at about (67.1, 4) and (67.1, -4).
    const double spread = std::numbers::pi / 6;
    QPolygonF head;
    head << QPointF(tip.x() - size * std::cos(theta - spread), tip.y() - size * std::sin(theta - spread)) << tip
         << QPointF(tip.x() - size * std::cos(theta + spread), tip.y() - size * std::sin(theta + spread));
    return head;
}

} // namespace GraphLayout
