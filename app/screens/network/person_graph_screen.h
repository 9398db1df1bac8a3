#pragma once

#include "screens/network/graph_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class AppContext;
class FlowLayout;
class GraphCanvas;
class PageTitleBar;
class QStackedWidget;
class QToolButton;

// "<name> · 人脉图谱": the network around one person (the centre person)
// within a chosen number of relation steps, drawn by a GraphCanvas. Loads
// after the first frame, on "刷新图谱", "重试", a depth or filter change and
// after the editor opened by "修改关系" closes; only the newest load changes
// the screen (an older reply or layout still running is dropped). The
// layout runs on a worker thread and is cancelled by a newer load.
// A tap on a node opens its card; "查看详情" there opens the editor with the
// person as the service has it.
class PersonGraphScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Error, NoRelation, Graph };

    PersonGraphScreen(AppContext &context, QString centreId, QString centreName, QWidget *parent = nullptr);
    ~PersonGraphScreen() override;

    // The random start of later layouts; none (the default): a new one for
    // every load.
    void setLayoutSeed(std::optional<std::uint32_t> seed) { m_seed = seed; }

    View view() const { return m_view; }
    QString errorText() const { return m_error; }
    int depth() const { return m_depth; }
    const GraphModel::TypeFilter &filter() const { return m_filter; }
    // The legend's entries (edge values and the graph's own type names).
    QStringList legend() const { return m_legend; }
    GraphCanvas *canvas() const { return m_canvas; }
    QString title() const;

    // Loads the network and lays it out.
    QCoro::Task<void> load();
    // A different depth (1..4) or filter loads again.
    void setDepth(int depth);
    void setFilter(GraphModel::TypeFilter filter);

    // The title-bar dialogs and the node card, as the buttons run them.
    QCoro::Task<void> chooseDepth();
    QCoro::Task<void> chooseFilter();
    QCoro::Task<void> openNodeCard(int index);
    // "修改关系": the centre person's editor, then a new load.
    QCoro::Task<void> editCentre();

signals:
    // A load ended (shown, failed or dropped for a newer one).
    void loadFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setView(View view);
    void rebuildLegend();
    void reload();
    // The editor for the person with `id`, only with the record the service
    // gives for it; false (and a message) otherwise.
    QCoro::Task<bool> openEditor(QString id);

    AppContext &m_context;
    QString m_centreId;
    QString m_centreName;
    int m_depth = 2;
    GraphModel::TypeFilter m_filter;
    QStringList m_extraTypes;
    QStringList m_legend;
    View m_view = View::Loading;
    QString m_error;
    std::optional<std::uint32_t> m_seed;
    std::uint64_t m_generation = 0;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    bool m_started = false;

    PageTitleBar *m_bar;
    QToolButton *m_depthButton;
    QWidget *m_legendBox;
    FlowLayout *m_legendFlow;
    QStackedWidget *m_body;
    QWidget *m_busy;
    QWidget *m_errorPage;
    QWidget *m_noRelation;
    GraphCanvas *m_canvas;
};
