#pragma once

#include <QWidget>

// UiConfig::constrainContent as a widget: shows its content unchanged while
// the window is not wider than the content limit, otherwise centred
// horizontally and limited to the limit's width.
class ConstrainedContent : public QWidget {
    Q_OBJECT
public:
    explicit ConstrainedContent(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();

    QWidget *m_content;
};
