#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

// The title bar of a pushed page: a back button that pops the page from its
// stack, the title, and room for action buttons at the right end.
class PageTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit PageTitleBar(const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    // Appends an action at the right end (the bar takes ownership).
    void addAction(QWidget *action);
    // A flat icon button with a tooltip, sized for the bar.
    static QToolButton *iconButton(const QString &icon, const QString &tooltip, const QString &objectName);
    QToolButton *backButton() const { return m_back; }

signals:
    // Emitted before the page is popped; when nothing is connected the bar
    // pops the page itself.
    void backRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *m_back;
    QLabel *m_title;
    QHBoxLayout *m_actions;
};
