#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QToolButton;

// One choice of a TypeField: value, label, a third field TypeField does not
// use, an optional icon (Material name) and a colour.
struct TypeOption {
    QString value;
    QString label;
    QString extra;
    std::optional<QString> icon;
    QColor color;
};

// A drop-down of typed options under a label, with a leading icon and an
// edit button at its end. It shows the current value only when an option
// has that value (otherwise the hint); each entry shows its icon in its
// colour and its label. Choosing an entry calls the change action.
class TypeField : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QString label;
        QString icon;
        QString hint;
        QString editIcon = QStringLiteral("edit");
        QString editTooltip;
        std::function<void()> onEdit;
    };

    TypeField(QList<TypeOption> options, QString value, std::function<void(const QString &)> onChanged,
              Config config, QWidget *parent = nullptr);

    void setOptions(QList<TypeOption> options);
    void setValue(const QString &value);
    // The value shown (empty when the hint is shown).
    QString shownValue() const;
    QList<TypeOption> options() const { return m_options; }
    QComboBox *comboBox() const { return m_combo; }
    QToolButton *editButton() const { return m_edit; }

private:
    void fill();

    QList<TypeOption> m_options;
    QString m_value;
    std::function<void(const QString &)> m_onChanged;
    QComboBox *m_combo;
    QToolButton *m_edit;
    bool m_filling = false;
};
