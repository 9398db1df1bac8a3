/*
 * Draws a graph whose node positions are in box coordinates, mapped to the widget as box point *
 * m_zoom + m_offset. setGraph starts the fly-out; while its progress is below 1 each paint draws
 * the scene anew, and afterwards paintEvent reuses a larger tile until its key or the area it
 * covers no longer fits. Panning and zooming by mouse, wheel, gesture or key end in setView, which
 * also stops the automatic fitting. Clicks and the confirming keys emit nodeActivated. Texts and
 * discs are cached for one zoom and rebuilt during painting when the zoom has changed.
 */
#include "screens/network/graph_canvas.h"

#include "config/theme.h"
#include "screens/network/graph_layout.h"
#include "utils/clock_timer.h"

#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Each change of m_zoom is clamped to these limits. The lower one also keeps it above zero, which
// the divisions in zoomAt and nodeAt rely on.
constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 4.0;
constexpr QRgb kMeColor = 0xFF4A90D9;
constexpr QRgb kCentreColor = 0xFFFF5722;
constexpr QRgb kOtherColor = 0xFF607D8B;

// The texts are laid out at the zoom they are drawn at (glyphs drawn
// under a scaling transform are far slower).
QFont scaled(int pixels, QFont::Weight weight, double zoom)
{
    // A pixel size must be above zero: 9 pixels at zoom 0.05 come to 0.45, which rounds to 0 and
    // is raised to 1.
    QFont font = Theme::font(pixels, weight);
    font.setPixelSize(std::max(1, int(std::lround(pixels * zoom))));
    return font;
}
QFont bigFont(double zoom) { return scaled(20, QFont::Bold, zoom); }
QFont subFont(double zoom) { return scaled(9, QFont::Medium, zoom); }
QFont discFont(double zoom) { return scaled(11, QFont::Bold, zoom); }
QFont labelFont(double zoom) { return scaled(9, QFont::Normal, zoom); }

} // namespace

GraphCanvas::GraphCanvas(QWidget *parent)
    : QWidget(parent)
    , m_flyOut(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("graphCanvas"));
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear the background for such a widget, so paintEvent has to fill the whole
    // rectangle before it may return.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("人脉图谱"));
    m_flyOut->setStartValue(0.0);
    m_flyOut->setEndValue(1.0);
    m_flyOut->setEasingCurve(QEasingCurve::Linear);
    connect(m_flyOut, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setProgress(value.toDouble()); });
}

GraphCanvas::~GraphCanvas() = default;

void GraphCanvas::setGraph(GraphModel::Graph graph, std::vector<QPointF> positions, QSizeF box)
{
    m_flyOut->stop();
    m_graph = std::move(graph);
    m_positions = std::move(positions);
    // Positions are matched to nodes by index, and painting does not check the bounds. Nodes
    // without a position land at (0, 0); surplus positions are dropped.
    m_positions.resize(m_graph.nodes.size());
    m_box = box;
    m_focusNode = -1;
    // No clamped zoom equals -1, so the next use of the texts rebuilds them. Otherwise a new graph
    // at the same zoom would show the old names.
    m_textZoom = -1;
    // A new graph discards the user's view, and resizing refits it until the next pan or zoom.
    m_fitted = true;
    fitToView();
    // Reset before the start, so that a value delivered by the animation is not overwritten.
    m_progress = 0;
    Clock::startAnimation(m_flyOut, kFlyOutMs);
    // Part of the tile key: a tile of the previous graph is not reused even if zoom and focus are
    // the same.
    ++m_graphGeneration;
    update();
}

// Lays out the node texts for the current zoom at once, but only empties the edge labels;
// paintScene fills those in one by one as they come into view. Callers compare m_textZoom with
// m_zoom first.
void GraphCanvas::buildTexts()
{
    m_textZoom = m_zoom;
    m_edgeLabels.clear();
    m_edgeLabelReady.clear();
    m_names.assign(m_graph.nodes.size(), QStaticText());
    m_subNames.assign(m_graph.nodes.size(), QStaticText());
    for (std::size_t i = 0; i < m_graph.nodes.size(); ++i) {
        const GraphModel::Node &node = m_graph.nodes[i];
        QStaticText text(GraphModel::discText(node));
        text.setTextFormat(Qt::PlainText);
        const bool big = node.isMe || node.isCentre;
        text.prepare(QTransform(), big ? bigFont(m_zoom) : discFont(m_zoom));
        m_names[i] = text;
        if (big) {
            QStaticText sub(node.name);
            sub.setTextFormat(Qt::PlainText);
            sub.prepare(QTransform(), subFont(m_zoom));
            m_subNames[i] = sub;
        }
    }
}

void GraphCanvas::prepareDiscs(double dpr)
{
    // The three discs are made together, so the zoom and the pixel ratio of the first one speak
    // for all.
    if (m_discZoom == m_zoom && m_discs[0].devicePixelRatio() == dpr)
        return;
    m_discZoom = m_zoom;
    for (int kind = 0; kind < 3; ++kind) {
        const double r = kind == 2 ? GraphLayout::kOtherRadius : GraphLayout::kMeRadius;
        // Device pixels: the diameter plus 6 units for shadow and smoothing, and 2 spare pixels. A
        // radius of 20 at zoom 1 and pixel ratio 2 gives 46 * 2 + 2 = 94.
        const int side = int(std::ceil((2 * r + 6) * m_zoom * dpr)) + 2;
        QPixmap pixmap(side, side);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double half = side / dpr / 2;
        // From here on the disc is drawn in box units around its own centre, which paintScene
        // later places on the node's mapped position.
        p.translate(half, half);
        p.scale(m_zoom, m_zoom);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 26));
        p.drawEllipse(QPointF(1, 2), r, r);
        // The kinds are 0 for isMe, 1 for isCentre and 2 for the rest; the node loop in paintScene
        // picks the pixmap by the same numbers.
        const QColor fill = kind == 0 ? QColor::fromRgba(kMeColor)
                            : kind == 1 ? QColor::fromRgba(kCentreColor)
                                        : Theme::withOpacity(kOtherColor, 0.5);
        p.setBrush(fill);
        p.setPen(QPen(Qt::white, 2.5));
        // The 2.5 wide pen is centred on the outline, so drawing it 1.25 further in puts the outer
        // edge of the rim exactly at r, where the hit radius and arrow tips expect it.
        p.drawEllipse(QPointF(0, 0), r - 1.25, r - 1.25);
        m_discs[kind] = pixmap;
    }
}

// Reaching 1 makes paintEvent switch from drawing each frame to using the tile.
void GraphCanvas::setProgress(double t)
{
    m_progress = std::clamp(t, 0.0, 1.0);
    update();
}

QTransform GraphCanvas::view() const
{
    return QTransform(m_zoom, 0, 0, m_zoom, m_offset.x(), m_offset.y());
}

// Clears m_fitted, so a later resize leaves the chosen view alone. fitToView writes the zoom and
// offset directly for this reason.
void GraphCanvas::setView(double zoom, QPointF offset)
{
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    m_offset = offset;
    m_fitted = false;
    update();
}

void GraphCanvas::fitToView()
{
    // Avoids a division by zero. The view stays as it was, and as m_fitted is not touched a later
    // resize can still fit it.
    if (m_box.isEmpty() || width() <= 0 || height() <= 0)
        return;
    // The limit of 1 keeps small graphs from being enlarged. A 1600 x 900 box in an 800 x 600
    // widget gives min(0.5, 0.67, 1) = 0.5 and, on the next lines, the offset (400, 300) - (800,
    // 450) * 0.5 = (0, 75).
    const double fit = std::min({width() / m_box.width(), height() / m_box.height(), 1.0});
    m_zoom = std::clamp(fit, kMinZoom, kMaxZoom);
    m_offset = QPointF(width() / 2.0, height() / 2.0) - QPointF(m_box.width() / 2, m_box.height() / 2) * m_zoom;
    update();
}

void GraphCanvas::zoomAt(QPointF widgetPoint, double factor)
{
    // Clamped here and not only in setView, because the offset must be worked out with the zoom
    // really used; otherwise the view would slide away at the limits.
    const double zoom = std::clamp(m_zoom * factor, kMinZoom, kMaxZoom);
    // The box point under the cursor must stay there. With offset 20, zoom 1 and cursor at 100 it
    // is 80; at zoom 2 the new offset is 100 - 160 = -60, and 80 * 2 - 60 is 100 again.
    const QPointF boxPoint = (widgetPoint - m_offset) / m_zoom;
    setView(zoom, widgetPoint - boxPoint * zoom);
}

void GraphCanvas::panBy(QPointF delta)
{
    setView(m_zoom, m_offset + delta);
}

int GraphCanvas::nodeAt(QPointF widgetPoint) const
{
    // Tests against the final positions, in box coordinates. Callers take a negative result as no
    // node.
    return GraphLayout::hitTest(m_graph, m_positions, (widgetPoint - m_offset) / m_zoom);
}

void GraphCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_fitted)
        fitToView();
}

void GraphCanvas::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_tile = QPixmap(); // drawn again when shown
}

void GraphCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(Theme::kSurface));
    if (m_graph.nodes.empty())
        return;
    if (m_progress < 1.0) {
        // Flying out: every frame differs.
        paintScene(p, view(), QRectF(rect()));
        return;
    }
    // Settled: the scene is drawn once into a tile a margin larger than the
    // view; panning moves the tile and draws again only when the view
    // leaves it (or the zoom, the graph or the focus changed).
    const double dpr = devicePixelRatioF();
    // Holds what changes the picture besides panning. Keyboard focus belongs to it because the
    // focus ring is drawn into the tile.
    const TileKey key{m_zoom, dpr, m_graphGeneration, m_focusNode, hasFocus()};
    // Where the tile's corner lies now: its place when drawn plus the panning since. Were the
    // margin 100, a pan by (30, 0) would move it from (-100, -100) to (-70, -100), and an 800 wide
    // view would then show columns 70 to 870 of the 1000 in the tile.
    QPointF at = m_tileOrigin + (m_offset - m_tileOffset);
    const QRectF shown = QRectF(rect()).translated(-at);
    if (m_tile.isNull() || !(key == m_tileKey)
        || !QRectF(QPointF(0, 0), QSizeF(m_tile.size()) / m_tile.devicePixelRatio()).contains(shown)) {
        const QRect area = rect().adjusted(-kTileMargin, -kTileMargin, kTileMargin, kTileMargin);
        m_tile = QPixmap(area.size() * dpr);
        m_tile.setDevicePixelRatio(dpr);
        m_tile.fill(QColor::fromRgba(Theme::kSurface));
        QPainter tile(&m_tile);
        // The view is applied first and the shift second, so the shift is in widget units: it
        // moves the widget's origin inward by the margin.
        paintScene(tile, view() * QTransform::fromTranslate(-area.left(), -area.top()),
                   QRectF(QPointF(0, 0), QSizeF(area.size())));
        m_tileKey = key;
        m_tileOrigin = area.topLeft();
        m_tileOffset = m_offset;
        ++m_tileRenders;
        at = m_tileOrigin;
    }
    p.drawPixmap(QPoint(int(std::lround(at.x())), int(std::lround(at.y()))), m_tile);
}

// toDevice maps box coordinates to the target, which is the widget or the tile, and deviceRect is
// the area to cover there. Its scale has to be m_zoom, since the discs and texts are prepared for
// that zoom and drawn without a scaling transform.
void GraphCanvas::paintScene(QPainter &p, const QTransform &toDevice, const QRectF &deviceRect)
{
    const std::size_t n = m_graph.nodes.size();
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(toDevice);
    const double t = m_progress;
    // The part of the box to draw, widened by 40 units so that things reaching in from just
    // outside are kept.
    const QRectF visible = toDevice.inverted().mapRect(deviceRect).adjusted(-40, -40, 40, 40);

    std::vector<QPointF> pts(n);
    for (std::size_t i = 0; i < n; ++i)
        pts[i] = GraphLayout::animated(m_positions[i], m_box, t);
    const auto lineVisible = [&visible](QPointF a, QPointF b) {
        // Growing by 1 matters for level and upright lines: their bounding box has no area, and
        // intersects() is false for such a rectangle. A slanting line may pass although it misses
        // the view.
        return QRectF(a, b).normalized().adjusted(-1, -1, 1, 1).intersects(visible);
    };

    // 1. Edges, one path per colour.
    QHash<QRgb, QList<QLineF>> lines;
    QHash<QRgb, QPainterPath> heads;
    for (const GraphModel::Edge &e : m_graph.edges) {
        const QPointF a = pts[std::size_t(e.from)];
        const QPointF b = pts[std::size_t(e.to)];
        if (!lineVisible(a, b))
            continue;
        const QRgb color = GraphModel::edgeColor(e.type).rgba();
        lines[color].append(QLineF(a, b));
        if (e.directed) {
            const QPolygonF head =
                GraphLayout::arrowHead(a, b, GraphLayout::radius(m_graph.nodes[std::size_t(e.to)]));
            if (!head.isEmpty())
                heads[color].addPolygon(head);
        }
    }
    p.setBrush(Qt::NoBrush);
    int lineCount = 0;
    for (const QList<QLineF> &batch : std::as_const(lines))
        lineCount += int(batch.size());
    // A dense tangle is drawn without smoothing (it costs most of a frame
    // there, and single lines cannot be told apart anyway).
    p.setRenderHint(QPainter::Antialiasing, lineCount <= kSmoothLines);
    for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
        p.setPen(QPen(Theme::withOpacity(it.key(), 0.5), 1.5));
        p.drawLines(it.value());
    }
    p.setRenderHint(QPainter::Antialiasing);

    // 2. Edge labels, in the second half of the fly-out, when few enough
    // are in view to be read.
    if (t > 0.5 && m_zoom >= kLabelZoom) {
        std::vector<int> shown;
        // Stops at one label above the limit, which is enough to know there are too many. With a
        // limit of 3 the search ends at the fourth, and then no label is drawn.
        for (int i = 0; i < int(m_graph.edges.size()) && int(shown.size()) <= kMaxLabels; ++i) {
            const GraphModel::Edge &e = m_graph.edges[std::size_t(i)];
            if (visible.contains((pts[std::size_t(e.from)] + pts[std::size_t(e.to)]) / 2))
                shown.push_back(i);
        }
        if (int(shown.size()) <= kMaxLabels) {
            // Has to come before the resizing below, as buildTexts empties both edge label lists.
            if (m_textZoom != m_zoom)
                buildTexts();
            p.setTransform(QTransform());
            m_edgeLabels.resize(m_graph.edges.size());
            m_edgeLabelReady.resize(m_graph.edges.size(), false);
            const QFont font = labelFont(m_zoom);
            // Must be the font the labels are prepared with, because drawStaticText lays a text
            // out again if the painter's font differs.
            p.setFont(font);
            for (const int i : shown) {
                const GraphModel::Edge &e = m_graph.edges[std::size_t(i)];
                QStaticText &text = m_edgeLabels[std::size_t(i)];
                // Laid out once per zoom and then reused by later paints.
                if (!m_edgeLabelReady[std::size_t(i)]) {
                    text.setText(GraphModel::edgeText(e));
                    text.setTextFormat(Qt::PlainText);
                    text.prepare(QTransform(), font);
                    m_edgeLabelReady[std::size_t(i)] = true;
                }
                const QPointF mid = toDevice.map((pts[std::size_t(e.from)] + pts[std::size_t(e.to)]) / 2);
                // Fades in from 0 at t = 0.5 to 1 at t = 1; at 0.75 the opacity is 0.5.
                p.setPen(Theme::withOpacity(GraphModel::edgeColor(e.type).rgba(), (t - 0.5) * 2));
                p.drawStaticText(QPointF(mid.x() - text.size().width() / 2, mid.y() - 8 * m_zoom), text);
            }
        }
    }

    // The labels were drawn in device coordinates, but the arrowheads are in box units.
    p.setTransform(toDevice);

    // 3. Arrowheads (tips on the target's rim).
    p.setPen(Qt::NoPen);
    for (auto it = heads.cbegin(); it != heads.cend(); ++it) {
        p.setBrush(Theme::withOpacity(it.key(), 0.6));
        p.drawPath(it.value());
    }

    // 4. Nodes, later ones over earlier ones: cached discs in widget
    // coordinates, then the texts in box coordinates.
    const bool names = m_zoom >= kNameZoom;
    const QTransform &toWidget = toDevice;
    prepareDiscs(devicePixelRatioF());
    for (std::size_t i = 0; i < n; ++i) {
        const GraphModel::Node &node = m_graph.nodes[i];
        const double r = GraphLayout::radius(node);
        const QPointF c = pts[i];
        if (!visible.intersects(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r)))
            continue;
        // A node that has both flags counts as isMe, matching its order in prepareDiscs.
        const QPixmap &disc = m_discs[node.isMe ? 0 : node.isCentre ? 1 : 2];
        const QPointF at = toWidget.map(c);
        const QSizeF discSize = QSizeF(disc.size()) / disc.devicePixelRatio();
        p.setTransform(QTransform());
        // Whole pixels: a blit, not a resampling.
        p.drawPixmap(QPoint(int(std::lround(at.x() - discSize.width() / 2)),
                            int(std::lround(at.y() - discSize.height() / 2))),
                     disc);
        p.setTransform(toWidget);
        // Drawn in box units, 4 outside the rim, and only while the widget has keyboard focus.
        if (int(i) == m_focusNode && hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor::fromRgba(Theme::kPrimary), 2, Qt::DashLine));
            p.drawEllipse(c, r + 4, r + 4);
        }
        if (!names)
            continue;
        // Checked again here, since the label step above builds the texts only if it had labels to
        // draw.
        if (m_textZoom != m_zoom)
            buildTexts();
        p.setTransform(QTransform());
        const QStaticText &text = m_names[i];
        const QSizeF size = text.size();
        const double z = m_zoom;
        if (node.isMe || node.isCentre) {
            p.setPen(Qt::white);
            // The two texts sit around the centre: this one ends 2 units above it and the name
            // starts 4 units below.
            p.drawStaticText(QPointF(at.x() - size.width() / 2, at.y() - 2 * z - size.height()), text);
            const QStaticText &sub = m_subNames[i];
            p.setPen(QColor(255, 255, 255, 230));
            // The name is held to the disc's width.
            p.save();
            // With r = 30 and zoom 2 the clip is 2 * 26 * 2 = 104 wide and reaches 60 down from
            // the centre. save() and restore() keep it from cutting off the following nodes.
            p.setClipRect(QRectF(at.x() - (r - 4) * z, at.y(), 2 * (r - 4) * z, r * z));
            p.drawStaticText(QPointF(at.x() - sub.size().width() / 2, at.y() + 4 * z), sub);
            p.restore();
        } else {
            p.setPen(Qt::white);
            p.drawStaticText(QPointF(at.x() - size.width() / 2, at.y() - size.height() / 2), text);
        }
        p.setTransform(toWidget);
    }
}

void GraphCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Only notes the start; whether this becomes a click or a drag is settled by the moves that
    // follow.
    m_pressed = true;
    m_dragging = false;
    m_pressPoint = m_lastPoint = event->position();
}

void GraphCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPointF at = event->position();
    // Small jitters below the platform's drag distance still count as a click. Once passed, the
    // drag lasts until release, even if the pointer returns to the start.
    if (!m_dragging
        && (at - m_pressPoint).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    if (m_dragging)
        panBy(at - m_lastPoint);
    // Also kept up to date before the drag begins, so the view does not jump by the threshold
    // distance when it does.
    m_lastPoint = at;
}

void GraphCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    // A drag ends here and does not activate the node under the pointer.
    if (m_dragging) {
        m_dragging = false;
        unsetCursor();
        return;
    }
    const int index = nodeAt(event->position());
    if (index >= 0) {
        // Set before the signal, so keyboard steps go on from the clicked node.
        m_focusNode = index;
        emit nodeActivated(index);
    }
}

void GraphCanvas::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Exponential, so equal turns back and forth cancel out away from the limits. One notch of
        // 120 gives 1.0015^120, about 1.2; -120 gives the inverse.
        zoomAt(event->position(), std::pow(1.0015, event->angleDelta().y()));
    } else {
        // Devices that report pixels are followed exactly; for others a notch of 120 pans by 60
        // pixels.
        const QPointF delta = !event->pixelDelta().isNull() ? QPointF(event->pixelDelta())
                                                            : QPointF(event->angleDelta()) / 2;
        panBy(delta);
    }
    event->accept();
}

void GraphCanvas::keyPressEvent(QKeyEvent *event)
{
    const double step = 40;
    switch (event->key()) {
    // The content moves against the arrow: Left shifts it to the right and so reveals what lies to
    // the left.
    case Qt::Key_Left: panBy({step, 0}); break;
    case Qt::Key_Right: panBy({-step, 0}); break;
    case Qt::Key_Up: panBy({0, step}); break;
    case Qt::Key_Down: panBy({0, -step}); break;
    case Qt::Key_Plus:
    // 1.25 and 0.8 are inverses, so one step in and one step out restore the zoom.
    case Qt::Key_Equal: zoomAt(rect().center(), 1.25); break;
    case Qt::Key_Minus: zoomAt(rect().center(), 0.8); break;
    case Qt::Key_0:
        // fitToView does not set the flag itself; without it the next resize would not refit.
        m_fitted = true;
        fitToView();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_focusNode >= 0 && m_focusNode < int(m_graph.nodes.size()))
            emit nodeActivated(m_focusNode);
        break;
    default: return QWidget::keyPressEvent(event);
    }
    event->accept();
}

// Lets Tab and Shift+Tab walk through the nodes before focus leaves the widget. With 3 nodes and
// none focused, Tab visits 0, 1 and 2, then the target 3 resets the index to -1 and Qt moves on,
// so the keyboard is not trapped. Shift+Tab from node 0 leaves in the same way.
bool GraphCanvas::focusNextPrevChild(bool next)
{
    const int n = int(m_graph.nodes.size());
    if (n == 0)
        return QWidget::focusNextPrevChild(next);
    const int target = m_focusNode + (next ? 1 : -1);
    if (target < 0 || target >= n) {
        m_focusNode = -1;
        update();
        return QWidget::focusNextPrevChild(next);
    }
    m_focusNode = target;
    // Keep the focused node in view.
    const QPointF at = view().map(m_positions[std::size_t(target)]);
    // A node within 40 pixels of the edge or outside is brought to the middle. That goes through
    // setView and so ends the automatic fitting.
    if (!QRectF(rect()).adjusted(40, 40, -40, -40).contains(at))
        panBy(QPointF(rect().center()) - at);
    update();
    return true;
}

bool GraphCanvas::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The value is a relative change: 0.1 enlarges by the factor 1.1 around the gesture's
            // position. Other native gestures go to the base class.
            zoomAt(gesture->position(), 1.0 + gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}
