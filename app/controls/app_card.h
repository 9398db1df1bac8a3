#pragma once

#include <QWidget>

class QVBoxLayout;

// The content in a full-width white card: 16-point inner spacing, radius 12
// and a 1-point border 0xFFECECE6.
class AppCard : public QWidget {
    Q_OBJECT
public:
    explicit AppCard(QWidget *content = nullptr, QWidget *parent = nullptr);

    // The card's column; AppCard(content) puts `content` into it.
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
};
