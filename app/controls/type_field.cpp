/*
 * Keeps a list of options and a wanted value, and mirrors both into a combo box. The constructor,
 * setOptions() and setValue() all end in fill(), which rebuilds the entries and selects the match.
 * Only a choice made in the combo reaches the change callback; setting a value from code does not.
 */
#include "controls/type_field.h"

#include "config/theme.h"
#include "controls/drop_down_box.h"
#include "controls/material_icon.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

TypeField::TypeField(QList<TypeOption> options, QString value, std::function<void(const QString &)> onChanged,
                     Config config, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_value(std::move(value))
    , m_onChanged(std::move(onChanged))
    , m_combo(new DropDownBox)
    , m_edit(new QToolButton)
{
    setObjectName(QStringLiteral("typeField"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *caption = new QLabel(config.label);
    caption->setObjectName(QStringLiteral("typeFieldLabel"));
    caption->setFont(Theme::font(Theme::kFontSmall));
    Theme::setTextRole(caption, Theme::TextRole::Secondary);
    column->addWidget(caption);

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    auto *icon = new QLabel;
    icon->setPixmap(MaterialIcon::pixmap(config.icon, QColor::fromRgba(Theme::kTextMuted), 20));
    icon->setFixedWidth(24);
    row->addWidget(icon);
    m_combo->setObjectName(QStringLiteral("typeFieldCombo"));
    m_combo->setPlaceholderText(config.hint);
    m_combo->setMinimumHeight(40);
    m_combo->setIconSize(QSize(18, 18));
    m_combo->setMaxVisibleItems(12);
    row->addWidget(m_combo, 1);
    m_edit->setObjectName(QStringLiteral("typeFieldEdit"));
    m_edit->setIcon(MaterialIcon::icon(config.editIcon, QColor::fromRgba(Theme::kPrimary), 20));
    m_edit->setToolTip(config.editTooltip);
    m_edit->setAccessibleName(config.editTooltip);
    m_edit->setAutoRaise(true);
    m_edit->setCursor(Qt::PointingHandCursor);
    m_edit->setFixedSize(36, 36);
    m_edit->setVisible(bool(config.onEdit));
    row->addWidget(m_edit);
    column->addLayout(row);

    if (config.onEdit)
        connect(m_edit, &QToolButton::clicked, this, [edit = config.onEdit] { edit(); });
    // activated() comes from a user's choice, not from setCurrentIndex(). Entries stand in the
    // same order as m_options, so the index serves for both.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (m_filling || index < 0 || index >= m_options.size())
            return;
        // The value is stored before the callback runs, so a later fill() selects the new choice.
        m_value = m_options[index].value;
        if (m_onChanged)
            m_onChanged(m_value);
    });
    fill();
}

void TypeField::setOptions(QList<TypeOption> options)
{
    // m_value is kept even if no new option has it; it shows again once a later list contains it.
    m_options = std::move(options);
    fill();
}

void TypeField::setValue(const QString &value)
{
    m_value = value;
    fill();
}

QString TypeField::shownValue() const
{
    const int i = m_combo->currentIndex();
    return i >= 0 && i < m_options.size() ? m_options[i].value : QString();
}

// Rebuilds the combo from m_options; m_filling makes the activated() handler ignore anything that
// arrives meanwhile.
void TypeField::fill()
{
    m_filling = true;
    m_combo->clear();
    int current = -1;
    for (int i = 0; i < m_options.size(); ++i) {
        const TypeOption &o = m_options[i];
        if (o.icon)
            m_combo->addItem(MaterialIcon::icon(*o.icon, o.color, 18), o.label, o.value);
        else
            m_combo->addItem(o.label, o.value);
        // With duplicate values the last match wins: values a, b, a and a wanted a give index 2.
        if (o.value == m_value)
            current = i;
    }
    // Without a match this sets -1, so the placeholder shows and shownValue() returns an empty
    // string.
    m_combo->setCurrentIndex(current);
    m_filling = false;
}
