#pragma once

#include "screens/network/graph_model.h"

#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QStaticText>
#include <QTransform>
#include <QWidget>

#include <vector>

class QPainter;
class QVariantAnimation;

// The drawing of the relationship graph: one painted widget, no item per
// node. It shows a laid-out graph inside its layout box and has its own
// view: drag or the arrow keys pan, Ctrl+wheel, a pinch or +/- zoom around
// the pointer, 0 fits the box into view (done on every new graph); a plain
// wheel scrolls. A click (no drag) on a node emits nodeActivated with the
// top-most node under it; Return does the same for the node with the
// keyboard focus (Tab walks the nodes).
//
// Painting: nodes fly out from the middle of the box over 1.5 s (the
// progress can also be set directly); edges are batched one path per
// colour, only what is in view is drawn, node names are cached as static
// texts, and labels and names are left out when zoomed far out.
class GraphCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFlyOutMs = 1500;
    // Below this zoom edge labels go; below kNameZoom names go too.
    static constexpr double kLabelZoom = 0.6;
    static constexpr double kNameZoom = 0.35;
    // More edge labels than this in view are not drawn (unreadable anyway).
    static constexpr int kMaxLabels = 400;
    // More edges than this in view are drawn without antialiasing.
    static constexpr int kSmoothLines = 600;
    // The settled scene's tile reaches this far beyond each side of the view.
    static constexpr int kTileMargin = 256;

    explicit GraphCanvas(QWidget *parent = nullptr);
    ~GraphCanvas() override;

    // Shows `graph` laid out at `positions` in `box`, fits it into view and
    // starts the fly-out.
    void setGraph(GraphModel::Graph graph, std::vector<QPointF> positions, QSizeF box);
    const GraphModel::Graph &graph() const { return m_graph; }
    const std::vector<QPointF> &positions() const { return m_positions; }
    QSizeF box() const { return m_box; }

    double progress() const { return m_progress; }
    void setProgress(double t);

    // The view: box point -> widget point.
    QTransform view() const;
    double zoom() const { return m_zoom; }
    void setView(double zoom, QPointF offset);
    void fitToView();
    void zoomAt(QPointF widgetPoint, double factor);
    void panBy(QPointF delta);
    // The node under a widget point (top-most), or -1.
    int nodeAt(QPointF widgetPoint) const;
    int focusedNode() const { return m_focusNode; }
    // How many times the settled scene was drawn into its tile (panning
    // within the tile's margin draws nothing new).
    int tileRenders() const { return m_tileRenders; }

signals:
    void nodeActivated(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Draws the scene: `toDevice` maps box points to the painter's device,
    // `deviceRect` is the part of the device to fill.
    void paintScene(QPainter &p, const QTransform &toDevice, const QRectF &deviceRect);
    void buildTexts();

    GraphModel::Graph m_graph;
    std::vector<QPointF> m_positions;
    QSizeF m_box;
    std::vector<QStaticText> m_names;      // per node: disc text
    std::vector<QStaticText> m_subNames;   // per node: name under me / centre
    std::vector<QStaticText> m_edgeLabels; // per edge, prepared when first drawn
    std::vector<bool> m_edgeLabelReady;
    // Discs (shadow, fill, ring) of me, the centre person and the others,
    // drawn once for the current zoom.
    QPixmap m_discs[3];
    double m_discZoom = -1;
    double m_textZoom = -1; // zoom the texts were laid out for
    void prepareDiscs(double devicePixelRatio);
    double m_progress = 1.0;
    double m_zoom = 1.0;
    QPointF m_offset;
    bool m_fitted = false;
    QVariantAnimation *m_flyOut;
    QPointF m_pressPoint;
    QPointF m_lastPoint;
    bool m_pressed = false;
    bool m_dragging = false;
    int m_focusNode = -1;

    // The settled scene, drawn once for what the key names.
    struct TileKey {
        double zoom = -1;
        double dpr = 0;
        quint64 graph = 0;
        int focusNode = -1;
        bool focused = false;
        bool operator==(const TileKey &) const = default;
    };
    QPixmap m_tile;
    TileKey m_tileKey;
    QPointF m_tileOrigin; // widget point of the tile's corner when drawn
    QPointF m_tileOffset; // the view's offset when drawn
    quint64 m_graphGeneration = 0;
    int m_tileRenders = 0;
};
