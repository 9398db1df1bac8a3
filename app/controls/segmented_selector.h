#pragma once

#include "controls/accessible_tab_list.h"

#include <QList>
#include <QString>
#include <QWidget>

// A selector of a few parts in a grey track, each with an icon and a label;
// the selected part is white with blue text, the others grey. Left and Right
// move the selection; screen readers see a tab list of the parts' labels.
class SegmentedSelector : public QWidget, public AccessibleTabSource {
    Q_OBJECT
public:
    struct Part {
        QString label;
        QString icon;
    };

    explicit SegmentedSelector(QList<Part> parts, QWidget *parent = nullptr);

    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    QRect partRect(int index) const;
    QSize sizeHint() const override { return {320, 44}; }

    int tabCount() const override { return int(m_parts.size()); }
    QString tabText(int index) const override { return m_parts.value(index).label; }
    QRect tabRect(int index) const override { return partRect(index); }
    int currentTab() const override { return m_selected; }
    int markedTab() const override { return hasFocus() ? m_selected : -1; }
    void pressTab(int index) override { setSelectedIndex(index); }

signals:
    void selectedChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<Part> m_parts;
    int m_selected = 0;
};
