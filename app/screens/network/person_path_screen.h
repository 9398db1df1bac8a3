#pragma once

#include "models/json.h"
#include "models/person.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <cstdint>
#include <optional>

class AppContext;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// "认识链路": the chain of relations from one person (the start person) to
// a target the user picks. The service finds the chain; the screen lists
// it as numbered steps with a relation pill between each two. The target
// chooser offers every active person of the user except the start person.
// Only the newest search changes the screen; a failed search keeps the
// chain shown before it.
class PersonPathScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Start, Loading, Error, Result };

    PersonPathScreen(AppContext &context, QString startId, QString startName, QWidget *parent = nullptr);
    ~PersonPathScreen() override;

    View view() const { return m_view; }
    QString errorText() const { return m_error; }
    const std::optional<Json> &path() const { return m_path; }
    const QList<Person> &persons() const { return m_persons; }
    bool personsLoaded() const { return m_personsLoaded; }
    // The chooser's candidates (PathLogic::candidates).
    QList<Person> candidates() const;

    QCoro::Task<void> loadCandidates();
    // The chooser, then the search for the chosen target.
    QCoro::Task<void> chooseTarget();
    QCoro::Task<void> findPath(QString targetId);

signals:
    void candidatesLoaded();
    void searchFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setView(View view);
    QWidget *buildStart();
    QWidget *buildError();
    QWidget *buildResult();
    QCoro::Task<void> openStep(Json node);

    AppContext &m_context;
    QString m_startId;
    QString m_startName;
    QList<Person> m_persons;
    bool m_personsLoaded = false;
    std::optional<QString> m_targetId;
    std::optional<Json> m_path;
    QString m_error;
    View m_view = View::Start;
    std::uint64_t m_search = 0;
    bool m_started = false;
    QStackedWidget *m_body;
};
