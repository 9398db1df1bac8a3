#pragma once

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class AppContext;
class QLabel;

// "关联联系人（可选）": shows the chosen person's name (or "不关联" in grey)
// and opens PersonPicker::pickSingle when pressed; the change action gets
// the picker's result when there is one.
class PersonSelectField : public QWidget {
    Q_OBJECT
public:
    PersonSelectField(AppContext &app, QString selectedId, std::function<void(const QString &)> onChanged,
                      QString helpText = {}, QWidget *parent = nullptr);

    QString selectedId() const { return m_selectedId; }
    void setSelectedId(const QString &id);
    // The name of the selected person in the held list, or "不关联".
    QString shownText() const;
    QCoro::Task<void> pick();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    AppContext &m_app;
    QString m_selectedId;
    std::function<void(const QString &)> m_onChanged;
    QLabel *m_value;
};
