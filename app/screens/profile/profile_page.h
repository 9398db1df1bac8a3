#pragma once

#include <QString>
#include <QWidget>

class PageStack;
class PageTitleBar;
class QVBoxLayout;

// The frame of the pages pushed from the profile tab: the title bar with
// its back button and a scrolling column, centred and at most 720 points
// wide, on the page background.
class ProfilePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnMaxWidth = 720;

    explicit ProfilePage(const QString &title, QWidget *parent = nullptr);

    PageTitleBar *titleBar() const { return m_bar; }
    // The column the page's cards go into.
    QVBoxLayout *column() const { return m_column; }
    // Removes the page from its stack (as its back button does).
    void leave();
    // After signing out: the login screen alone on `stack`, unless the sign-in
    // guard has already put it there.
    static void showLoginScreen(PageStack *stack);

private:
    PageTitleBar *m_bar;
    QVBoxLayout *m_column;
};
