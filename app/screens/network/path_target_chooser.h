#pragma once

#include "models/person.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;
class QListView;
class QPushButton;

// The rows of the target chooser: the candidates matching the search text,
// the chosen one marked.
class PathCandidateModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { CompanyRole = Qt::UserRole + 1, ChosenRole, IdRole };

    explicit PathCandidateModel(QObject *parent = nullptr);
    void setCandidates(QList<Person> candidates);
    // Narrows the rows to the names containing `text` (letter case ignored).
    void setFilter(const QString &text);
    void setChosen(const QString &id);
    QString chosen() const { return m_chosen; }
    const QList<Person> &shown() const { return m_shown; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Person> m_candidates;
    QList<Person> m_shown;
    QString m_filter;
    QString m_chosen;
};

// "选择目标联系人": a search field ("搜索姓名..."), the candidates (painted
// rows: avatar disc, name, company, a tick on the chosen one) and "取消" /
// "查找链路" (enabled once a target is chosen). Keyboard: Down from the
// field enters the list, Space or Return in the list chooses the row,
// Return in the field with a chosen target confirms.
class PathTargetChooser : public QWidget {
    Q_OBJECT
public:
    explicit PathTargetChooser(QList<Person> candidates, QWidget *parent = nullptr);

    PathCandidateModel *model() const { return m_model; }
    QLineEdit *searchField() const { return m_search; }
    QListView *listView() const { return m_list; }
    QPushButton *confirmButton() const { return m_confirm; }
    void choose(const QString &id);

    // Opens the chooser over `context`'s page stack; the chosen id, or none.
    static QCoro::Task<std::optional<QString>> pick(QWidget *context, QList<Person> candidates);

signals:
    void confirmed(const QString &id);
    void cancelled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PathCandidateModel *m_model;
    QLineEdit *m_search;
    QListView *m_list;
    QPushButton *m_confirm;
};
