#pragma once

#include <QWidget>

// Three equal segments under a new-password field, as many filled as the
// strength score (passwordStrength) in its colour, followed by the word
// "弱", "中" or "强"; hidden for score 0.
class PasswordStrengthBar : public QWidget {
    Q_OBJECT
public:
    explicit PasswordStrengthBar(QWidget *parent = nullptr);

    // Scores `password` and redraws (hides itself for 0).
    void setPassword(const QString &password);
    int score() const { return m_score; }
    QString word() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_score = 0;
};
