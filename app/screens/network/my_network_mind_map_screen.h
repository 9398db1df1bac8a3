#pragma once

#include "models/json.h"

#include <QCoroTask>
#include <QWidget>

#include <cstdint>

class AppContext;
class NetworkMapModel;
class QListView;
class QStackedWidget;

// "我的人脉网络": the user's persons grouped by the relation type they are
// filed under, under a "我" disc, as painted rows (NetworkMapModel and
// NetworkMapDelegate). Loads every active person of the signed-in user
// after the first frame and on "重试"; offline the local rows of that user.
// A row opens the editor; its call button (or Ctrl+Return) dials.
class MyNetworkMindMapScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Error, Empty, Map };

    explicit MyNetworkMindMapScreen(AppContext &context, QWidget *parent = nullptr);
    ~MyNetworkMindMapScreen() override;

    View view() const { return m_view; }
    QString errorText() const { return m_error; }
    NetworkMapModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }

    QCoro::Task<void> load();

signals:
    void loadFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setView(View view);
    void activate(int row, bool call);
    QCoro::Task<void> openPerson(Json person);

    AppContext &m_context;
    View m_view = View::Loading;
    QString m_error;
    std::uint64_t m_generation = 0;
    bool m_started = false;
    NetworkMapModel *m_model;
    QStackedWidget *m_body;
    QWidget *m_busy;
    QWidget *m_errorPage;
    QWidget *m_empty;
    QListView *m_list;
};
