#pragma once

#include <QFrame>
#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

// The white rounded card of a modal dialog: a heading, a body and a row of
// buttons at its right end.
class DialogCard : public QFrame {
    Q_OBJECT
public:
    explicit DialogCard(const QString &title, QWidget *parent = nullptr);

    // The body (between heading and buttons).
    QVBoxLayout *body() const { return m_body; }
    // The button row; add buttons left to right.
    QHBoxLayout *buttons() const { return m_buttons; }

    // Fixes the card's width (the overlay sizes dialogs by their hint);
    // otherwise it is at least 380 wide.
    void setDialogWidth(int width);

    QSize sizeHint() const override;

private:
    int m_width = 0;
    QVBoxLayout *m_body;
    QHBoxLayout *m_buttons;
};
