#pragma once

#include <QAbstractButton>

// A choice of the guide centre: a white rounded card with a light-blue tile
// holding the icon, the title (bold) over the subtitle (grey) and a chevron.
// Its border is blue when highlighted. A click, Enter or Space runs it
// (clicked()); screen readers read the title and the subtitle.
class OnboardingCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 76;

    OnboardingCard(const QString &icon, const QString &title, const QString &subtitle, bool highlighted,
                   QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    QString title() const { return text(); }
    QString subtitle() const { return m_subtitle; }
    bool isHighlighted() const { return m_highlighted; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    QString m_subtitle;
    bool m_highlighted;
    bool m_hover = false;
};
