#pragma once

#include "models/json.h"
#include "models/person.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class BusyIndicator;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QStackedWidget;
class ClockTimer;

// The rows of the picker sheet: an optional "不关联" row first, then the
// shown persons.
class PersonPickerModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { SubtitleRole = Qt::UserRole + 1, SelectedRole, NoneRowRole, IdRole };

    PersonPickerModel(const QStringList *selected, QObject *parent = nullptr);
    void setRows(QList<Person> persons, bool noneRow);
    void selectionChanged();
    const QList<Person> &persons() const { return m_persons; }
    bool hasNoneRow() const { return m_noneRow; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    const QStringList *m_selected;
    QList<Person> m_persons;
    bool m_noneRow = false;
};

// The bottom sheet of PersonPicker: a title, "确定" (multi) or a close
// button (single), a search field (local matching at once, the service's
// matches after 300 ms without typing), an optional "不关联" row and the
// persons. Keyboard: Up/Down (from the search field or in the list) move
// the marked row, Enter chooses it (in the search field without a marked
// row: the first match), Space chooses in the list, Escape closes.
class PersonService;

class PersonPickerSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSearchDelayMs = 300;

    struct Options {
        QList<Person> persons;
        QStringList selectedIds;
        bool multi = false;
        QString title;
        // Searches the service as the user types; none: local matches only.
        PersonService *search = nullptr;
        bool allowNone = false;
        // Adds persons to the person list (PersonProvider::upsertPersons).
        std::function<void(const std::vector<Json> &)> upsertPersons;
    };

    explicit PersonPickerSheet(Options options, QWidget *parent = nullptr);

    // The persons shown now (_filtered).
    QList<Person> filtered() const;
    static bool matchesLocal(const Person &person, const QString &query);
    std::optional<Person> personById(const QString &id) const;
    QStringList selectedIds() const { return m_selected; }
    bool isSearching() const { return m_searching; }
    std::optional<QList<Person>> remoteResults() const { return m_remote; }

    void onQueryChanged(const QString &text);
    // Choosing a person (toggle in multi mode, close in single mode).
    void select(const QString &id);
    void chooseNone();
    void commit();

    QLineEdit *searchField() const { return m_search; }
    QListView *listView() const { return m_list; }
    // Tall enough for about eight rows (the overlay caps it at 90 %).
    QSize sizeHint() const override { return {480, 600}; }

signals:
    // Closes the sheet with the chosen ids (multi), the chosen id or "" for
    // "不关联" (single); an empty variant is no choice.
    void finished(const QVariant &result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void runSearch(QString query, int request);
    // Chooses the person (or "不关联") of a row.
    void choose(const QModelIndex &index);
    void moveCurrent(int step);

    Options m_options;
    QStringList m_selected;
    QString m_query;
    std::optional<QList<Person>> m_remote;
    bool m_searching = false;
    int m_requests = 0;
    ClockTimer *m_delay;
    QLineEdit *m_search;
    BusyIndicator *m_busy;
    QListView *m_list;
    QLabel *m_noMatch;
    QWidget *m_spinnerPage;
    PersonPickerModel *m_model;
};
