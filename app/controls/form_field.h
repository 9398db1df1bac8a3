#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

// A filled text field with a leading icon and room for an error message
// under it. The error shows after a failed validation and goes as soon as
// the text is edited again.
class FormField : public QWidget {
    Q_OBJECT
public:
    FormField(const QString &placeholder, const QString &icon, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);

    // Shows `message` under the field (an empty text hides it).
    void setError(const QString &message);
    QString error() const;

    // Adds a trailing eye button that toggles between bullets and text;
    // starts hidden (bullets).
    void addPasswordToggle();
    bool isPasswordHidden() const;

private:
    QLineEdit *m_edit;
    QLabel *m_error;
};
