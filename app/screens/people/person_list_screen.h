#pragma once

#include "models/json.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>
#include <vector>

class AppContext;
class EmptyState;
class OfflineBanner;
class FloatingButton;
class PersonListModel;
class PersonListView;
class PersonProvider;
class QLineEdit;
class QStackedWidget;
class QToolButton;

// The people tab ("人脉"): the persons grouped by relation type, a search
// field that asks the service, paging near the end, refresh (F5, the
// context menu, pull-down), swipe actions "修改"/"删除", the draggable add
// button, the offline banner, and the header buttons of the network mind
// map and the contacts import. All data comes from PersonProvider.
class PersonListScreen : public QWidget {
    Q_OBJECT
public:
    // Guide targets ("OnboardingTargets.keyFor") carried by three controls
    // as the dynamic property "onboardingTarget".
    static inline const QString kTargetNetwork = QStringLiteral("person.network");
    static inline const QString kTargetImport = QStringLiteral("person.import");
    static inline const QString kTargetAdd = QStringLiteral("person.add");

    // What the list area shows.
    enum class Content { Busy, NoMatch, Empty, List };

    explicit PersonListScreen(AppContext &context, QWidget *parent = nullptr);
    ~PersonListScreen() override;

    // The control that carries a guide target, or null.
    QWidget *guideTarget(const QString &key) const;

    Content content() const { return m_content; }
    PersonListModel *model() const { return m_model; }
    PersonListView *listView() const { return m_view; }
    QLineEdit *searchField() const { return m_search; }
    OfflineBanner *offlineBanner() const { return m_banner; }
    FloatingButton *addButton() const { return m_addButton; }
    QToolButton *networkButton() const { return m_networkButton; }
    QToolButton *importButton() const { return m_importButton; }

    // The actions, as the controls run them.
    QCoro::Task<void> resetLoad();
    QCoro::Task<void> pullToRefresh();
    QCoro::Task<void> openEditor(std::optional<Json> person);
    QCoro::Task<void> openProfile(Json person);
    QCoro::Task<void> deletePerson(Json person);
    QCoro::Task<void> importContacts();
    void openMindMap();
    void loadMoreIfNeeded();

    // The import reply's counts: absent or not a number counts as 0.
    static std::pair<int, int> importCounts(const Json &reply);
    static QString importMessage(int imported, int skipped);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onProviderChanged();
    // Regroups the shown list (the relation types changed).
    void regroup();
    void onSearchChanged(const QString &text);
    void setContent(Content content);
    const Json *personMapAt(int row) const;

    AppContext &m_context;
    PersonProvider &m_provider;
    PersonListModel *m_model;
    PersonListView *m_view;
    QLineEdit *m_search;
    OfflineBanner *m_banner;
    QStackedWidget *m_area;
    QWidget *m_busyPage;
    EmptyState *m_noMatch;
    EmptyState *m_empty;
    FloatingButton *m_addButton;
    QToolButton *m_networkButton;
    QToolButton *m_importButton;
    Content m_content = Content::Busy;
    bool m_firstShown = false;
    bool m_watchingSearch = false;
    // Identity of the last list handed to the model (regroup only on change).
    const void *m_shownData = nullptr;
    qsizetype m_shownSize = -1;
    bool m_shownHasMore = false;
};
