#pragma once

#include <QWidget>

class QPushButton;

// Wraps the content of every route. When an on-screen keyboard covers the
// bottom of the window (a bottom inset above 0), the content is lifted by 44
// points and a 44-point bar is shown above the keyboard with a "完成" button
// that takes the focus from the field that has it, closing the keyboard.
// Without an on-screen keyboard (the desktop) the content is shown unchanged
// and no bar is shown.
class KeyboardDoneBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 44;

    explicit KeyboardDoneBar(QWidget *content, QWidget *parent = nullptr);

    // The height the on-screen keyboard covers (0 on the desktop).
    void setBottomInset(int inset);
    int bottomInset() const { return m_inset; }
    bool isBarShown() const;
    QWidget *content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QWidget *m_content;
    QWidget *m_bar;
    int m_inset = 0;
};
