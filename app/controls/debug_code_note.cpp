/*
 * Builds an icon and a selectable text line in a frame that starts hidden. setCode() sets the text
 * and the visibility together, and text() reports the line only while the note is meant to show.
 */
#include "controls/debug_code_note.h"

#include "config/theme.h"
#include "controls/icon_label.h"

#include <QHBoxLayout>
#include <QLabel>

DebugCodeNote::DebugCodeNote(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("debugCodeNote"));
    setStyleSheet(QStringLiteral(
        "QFrame#debugCodeNote { background: #FFF8E1; border: 1px solid #FFE082; border-radius: 10px; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(new IconLabel(QStringLiteral("bug_report"), QColor(0xF5, 0x7F, 0x17), 18));
    m_text = new QLabel;
    m_text->setObjectName(QStringLiteral("debugCodeText"));
    m_text->setFont(Theme::font(13, QFont::Medium));
    m_text->setStyleSheet(QStringLiteral("color: #8D6E00; background: transparent; border: none;"));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_text, 1);
    hide();
}

void DebugCodeNote::setCode(const QString &code)
{
    // The prefix is set even for an empty code, which is why text() checks the visibility instead
    // of the label.
    m_text->setText(QStringLiteral("调试验证码：") + code);
    setVisible(!code.isEmpty());
}

QString DebugCodeNote::text() const
{
    // Asked relative to the parent, so the text is returned even while the window itself is not
    // yet shown.
    return isVisibleTo(parentWidget()) ? m_text->text() : QString();
}
