/*
 * Stacks a line edit over an error label that takes no room while hidden. setError() drives both
 * the label and the edit's `invalid` property, which style sheet rules can select on, and a user
 * edit clears both. The password toggle keeps no flag of its own: the edit's echo mode is the
 * state, read by the toggle and by isPasswordHidden().
 */
#include "controls/form_field.h"

#include "config/theme.h"
#include "controls/material_icon.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

FormField::FormField(const QString &placeholder, const QString &icon, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit)
    , m_error(new QLabel)
{
    setObjectName(QStringLiteral("formField"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_edit->setPlaceholderText(placeholder);
    // The hint is the field's caption; a label made its buddy names it instead.
    m_edit->setAccessibleName(placeholder);
    m_edit->setMinimumHeight(52);
    m_edit->setFont(Theme::font(15));
    m_edit->addAction(MaterialIcon::icon(icon, QColor::fromRgba(Theme::kTextMuted), 20),
                      QLineEdit::LeadingPosition);
    layout->addWidget(m_edit);

    m_error->setObjectName(QStringLiteral("fieldError"));
    m_error->setFont(Theme::font(12));
    m_error->setStyleSheet(QStringLiteral("color: #E53935; padding-left: 12px;"));
    m_error->hide();
    layout->addWidget(m_error);

    // textEdited fires for user input only, so setText() leaves a shown error in place.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { setError({}); });
}

QString FormField::text() const
{
    return m_edit->text();
}

void FormField::setText(const QString &text)
{
    m_edit->setText(text);
}

void FormField::setError(const QString &message)
{
    const bool invalid = !message.isEmpty();
    m_error->setText(message);
    m_error->setVisible(invalid);
    // A style sheet does not re-evaluate property selectors when a dynamic property changes;
    // unpolish and polish force it. An unset property reads as false, so clearing a field that had
    // no error restyles nothing.
    if (m_edit->property("invalid").toBool() != invalid) {
        m_edit->setProperty("invalid", invalid);
        m_edit->style()->unpolish(m_edit);
        m_edit->style()->polish(m_edit);
    }
}

QString FormField::error() const
{
    // Asks for visibility relative to this widget, so an error set before the window is shown is
    // still reported.
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

void FormField::addPasswordToggle()
{
    m_edit->setEchoMode(QLineEdit::Password);
    const QColor grey = QColor::fromRgba(Theme::kTextMuted);
    auto *toggle = m_edit->addAction(MaterialIcon::icon(u"visibility_off", grey, 20),
                                     QLineEdit::TrailingPosition);
    toggle->setObjectName(QStringLiteral("passwordToggle"));
    toggle->setToolTip(QStringLiteral("显示密码"));
    connect(toggle, &QAction::triggered, this, [this, toggle, grey] {
        // `hidden` is the state before the click; the icon and tooltip below are chosen for the
        // state after it.
        const bool hidden = m_edit->echoMode() == QLineEdit::Password;
        m_edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        toggle->setIcon(MaterialIcon::icon(hidden ? u"visibility" : u"visibility_off", grey, 20));
        toggle->setToolTip(hidden ? QStringLiteral("隐藏密码") : QStringLiteral("显示密码"));
    });
}

bool FormField::isPasswordHidden() const
{
    return m_edit->echoMode() == QLineEdit::Password;
}
