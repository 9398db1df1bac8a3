#pragma once

#include <QString>
#include <QWidget>

#include <exception>

// What replaces a part of a screen that failed to build or to draw: a
// scrollable text, top-left aligned on white, in red 12-point type:
// "UI Error:\n" + the exception's description + "\n\n" + the stack text.
class UiErrorScreen : public QWidget {
    Q_OBJECT
public:
    explicit UiErrorScreen(const QString &description, const QString &stackTrace = {},
                           QWidget *parent = nullptr);

    // The text shown.
    static QString textFor(const QString &description, const QString &stackTrace = {});
    // The description of a caught exception: its message (what()), or a
    // fixed text for one that is not a std::exception.
    static QString describe(std::exception_ptr error);

    QString text() const { return m_text; }

private:
    QString m_text;
};
