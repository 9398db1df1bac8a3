#pragma once

#include <QFrame>
#include <QString>

class QLabel;

// The pale amber note "调试验证码：<code>" shown when a development service
// returns the SMS code in its answer; hidden without a code.
class DebugCodeNote : public QFrame {
    Q_OBJECT
public:
    explicit DebugCodeNote(QWidget *parent = nullptr);

    // Shows the note with `code`; an empty code hides it.
    void setCode(const QString &code);
    QString text() const;

private:
    QLabel *m_text;
};
