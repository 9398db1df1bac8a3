#pragma once

#include <QString>
#include <QWidget>

class BusyIndicator;
class QLabel;
class QToolButton;
class QVBoxLayout;

// A white rounded card with a pressable header (icon, title, an optional
// busy indicator at its end, an arrow) that shows or hides its content.
class CollapsibleCard : public QWidget {
    Q_OBJECT
public:
    CollapsibleCard(const QString &icon, const QString &title, bool expanded, QWidget *parent = nullptr);

    QVBoxLayout *content() const { return m_content; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void setBusy(bool busy);
    bool isBusy() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_body;
    QVBoxLayout *m_content;
    QToolButton *m_header;
    QLabel *m_arrow;
    BusyIndicator *m_busy;
    bool m_expanded;
};
