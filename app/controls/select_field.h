#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

// A dense outlined field that is pressed to choose: the label above, an
// optional icon, the value text on one line ("请选择" in grey when blank),
// and at its end the given trailing control or a drop-down arrow.
class SelectField : public QWidget {
    Q_OBJECT
public:
    SelectField(const QString &label, const QString &value, std::function<void()> onTap,
                const QString &icon = {}, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    void setValue(const QString &value);
    // The grey text shown while the value is blank ("请选择" by default).
    void setPlaceholder(const QString &placeholder);
    // The text shown ("请选择" when the value is blank).
    QString shownText() const;
    bool showsPlaceholder() const { return m_placeholder; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_value;
    std::function<void()> m_onTap;
    bool m_placeholder = false;
    QString m_placeholderText = QStringLiteral("请选择");
    QString m_text;
};
