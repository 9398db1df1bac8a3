#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

// The head of a tab page (people, money): the tab's title in the display
// font, and its icon buttons at the right end.
class TabHeader : public QWidget {
    Q_OBJECT
public:
    TabHeader(const QString &title, const QString &titleObjectName, QWidget *parent = nullptr);

    // Appends a flat icon button (PageTitleBar::iconButton) that the guide
    // finds by `guideTarget`.
    QToolButton *addButton(const QString &icon, const QString &tooltip, const QString &objectName,
                           const QString &guideTarget);

private:
    QHBoxLayout *m_row;
};
