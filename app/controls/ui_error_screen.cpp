/*
 * Joins a description and a stack text into one string and shows it in a scrolling label that
 * fills the widget. describe() turns a caught exception into such a description.
 */
#include "controls/ui_error_screen.h"

#include "config/theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

UiErrorScreen::UiErrorScreen(const QString &description, const QString &stackTrace, QWidget *parent)
    : QWidget(parent)
    , m_text(textFor(description, stackTrace))
{
    setObjectName(QStringLiteral("uiErrorScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *label = new QLabel(m_text);
    label->setObjectName(QStringLiteral("uiErrorText"));
    // Exception text may contain angle brackets; plain text shows them literally instead of
    // reading them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(Theme::font(12));
    label->setStyleSheet(QStringLiteral("color: #E53935; background: white; padding: 8px;"));

    auto *scroll = new QScrollArea;
    scroll->setWidget(label);
    // The label takes the viewport's width, so its lines wrap there and long text scrolls
    // downwards.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: white; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

QString UiErrorScreen::textFor(const QString &description, const QString &stackTrace)
{
    return QStringLiteral("UI Error:\n") + description + QStringLiteral("\n\n") + stackTrace;
}

QString UiErrorScreen::describe(std::exception_ptr error)
{
    // An exception_ptr can be examined only by throwing it again. A null pointer skips the throw
    // and, like a type not derived from std::exception, ends at the fixed text.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown exception");
}
