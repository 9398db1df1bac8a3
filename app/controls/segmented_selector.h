#pragma once

#include <QList>
#include <QString>
#include <QWidget>

// A selector of a few parts in a grey track, each with an icon and a label;
// the selected part is white with blue text, the others grey.
class SegmentedSelector : public QWidget {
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
