/*
 * Shows one of three written reviews, for the day, the month or the year, and runs the request
 * that fetches it. A tab or either button leads to request(), which raises m_busy, awaits the
 * service and leaves a text or nothing in m_content. The view is drawn from m_index, m_busy and
 * m_content alone, so a change to them has to be followed by refresh(). m_index moves only while
 * no request runs, so an answer belongs to the tab on display.
 */
#include "screens/money/ai_summary_screen.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "controls/app_buttons.h"
#include "controls/app_card.h"
#include "controls/app_toast.h"
#include "controls/busy_indicator.h"
#include "controls/material_icon.h"
#include "controls/page_column.h"
#include "controls/page_title_bar.h"
#include "controls/page_width.h"
#include "services/fire_and_forget.h"
#include "services/transaction_service.h"
#include "utils/api_error.h"
#include "utils/clock.h"
#include "utils/network_errors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Indexed by m_index, in the same order as label(), kind() and dateLine(): day, month, year. A new
// kind needs an entry in each of them.
const char *const kIcons[AISummaryScreen::kKinds] = {"article", "analytics", "auto_awesome"};

// Plain text format keeps QLabel from guessing: a generated answer that contains something like
// "<b>" is shown literally instead of being rendered as rich text.
QLabel *plainLabel(const QString &text = {})
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// An index out of range is clamped, so -1 gives "日省" and 7 gives "年省".
QString AISummaryScreen::label(int index)
{
    static const QString labels[kKinds] = {QStringLiteral("日省"), QStringLiteral("月省"), QStringLiteral("年省")};
    return labels[qBound(0, index, kKinds - 1)];
}

// Unlike label(), this does not clamp: whatever is not 0 or 1 counts as yearly, negative values
// included. select() keeps m_index within 0 to 2, so the two agree for the screen itself.
AISummaryService::Kind AISummaryScreen::kind(int index)
{
    switch (index) {
    case 0:
        return AISummaryService::Kind::Daily;
    case 1:
        return AISummaryService::Kind::Monthly;
    default:
        return AISummaryService::Kind::Yearly;
    }
}

QString AISummaryScreen::dateLine(int index, QDate today)
{
    switch (index) {
    case 0:
        return QStringLiteral("今日：") + today.toString(QStringLiteral("yyyy-MM-dd"));
    case 1:
        // The month is padded to two digits in base 10, so March 2024 reads "2024-03" and not
        // "2024-3".
        return QStringLiteral("月度：%1-%2").arg(today.year()).arg(today.month(), 2, 10, QLatin1Char('0'));
    default:
        return QStringLiteral("年度：%1").arg(today.year());
    }
}

// Builds the widgets once; later changes only go through refresh(). ctx is kept by reference and
// has to outlive the screen.
AISummaryScreen::AISummaryScreen(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_service(&ctx.tokens())
    , m_body(new QStackedWidget)
    , m_kindIcon(new QLabel)
    , m_kindTitle(plainLabel())
    , m_dateLine(plainLabel())
    , m_withContent(new QWidget)
    , m_withoutContent(new QWidget)
    , m_text(plainLabel())
    , m_emptyText(plainLabel())
    , m_generate(AppButtons::variant(QStringLiteral("生成 AI 总结"), "primary", QStringLiteral("aiGenerateButton")))
    , m_regenerate(AppButtons::variant(QStringLiteral("重新生成"), "outline", QStringLiteral("aiRegenerateButton")))
{
    // The same service address as the money calls of this context.
    m_service.setBaseUrl(ctx.transactionService().baseUrl());

    setObjectName(QStringLiteral("aiSummaryScreen"));
    QVBoxLayout *outer = PageColumn::fill(this);
    outer->addWidget(new PageTitleBar(QStringLiteral("AI 总结")));

    // The blue strip of the three kinds.
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("aiKindStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    // The :checked rule alone marks the selected tab: white text against the half-transparent
    // white of the others (alpha 128 of 255).
    strip->setStyleSheet(QStringLiteral("#aiKindStrip { background: #4A90D9; }"
                                        "#aiKindStrip QPushButton { background: transparent; border: none;"
                                        " color: rgba(255, 255, 255, 128); font-weight: 600; padding: 10px; }"
                                        "#aiKindStrip QPushButton:checked { color: white; }"
                                        "#aiKindStrip QPushButton:focus { text-decoration: underline; }"));
    auto *tabs = new QHBoxLayout(strip);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    for (int i = 0; i < kKinds; ++i) {
        auto *tab = new QPushButton(label(i));
        tab->setObjectName(QStringLiteral("aiKindTab%1").arg(i));
        // The tabs are checkable but share no exclusive group, so a click toggles just the tapped
        // one. refresh() sets all of them from m_index to keep exactly one checked.
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFont(Theme::font(Theme::kFontBody, QFont::DemiBold));
        // i is captured by value, so each tab keeps its own index after the loop has ended.
        connect(tab, &QPushButton::clicked, this, [this, i] { select(i); });
        tabs->addWidget(tab, 1);
        m_tabs[i] = tab;
    }
    outer->addWidget(strip);

    auto *busy = new CenteredBusyPage(nullptr, CenteredBusyPage::Background::Transparent);

    const PageColumn::Scroll scroll = PageColumn::scroll({.top = 16, .bottom = 24}, 12);
    scroll.area->setAccessibleName(QStringLiteral("AI 总结"));
    QVBoxLayout *column = scroll.column;
    // The order matters: refresh() picks the pages by number, 0 for the busy page and 1 for the
    // scrolling cards.
    m_body->addWidget(busy);
    m_body->addWidget(scroll.area);
    outer->addWidget(m_body, 1);

    // Header card: the kind and its date.
    auto *header = new AppCard;
    header->setObjectName(QStringLiteral("aiHeaderCard"));
    auto *headRow = new QHBoxLayout;
    headRow->setSpacing(12);
    m_kindIcon->setFixedSize(40, 40);
    headRow->addWidget(m_kindIcon);
    auto *headText = new QVBoxLayout;
    headText->setSpacing(2);
    m_kindTitle->setFont(Theme::font(Theme::kFontHeadline, QFont::Bold));
    m_dateLine->setObjectName(QStringLiteral("aiDateLine"));
    Theme::setTextRole(m_dateLine, Theme::TextRole::Muted);
    headText->addWidget(m_kindTitle);
    headText->addWidget(m_dateLine);
    headRow->addLayout(headText, 1);
    header->column()->addLayout(headRow);
    column->addWidget(header);

    // Content card: the text, or the invitation to ask for it.
    auto *contentCard = new AppCard;
    contentCard->setObjectName(QStringLiteral("aiContentCard"));
    auto *withColumn = new QVBoxLayout(m_withContent);
    withColumn->setContentsMargins(0, 0, 0, 0);
    withColumn->setSpacing(10);
    auto *heading = plainLabel(QStringLiteral("AI 智慧分析"));
    heading->setFont(Theme::font(Theme::kFontTitle, QFont::Bold));
    Theme::setTextColor(heading, QColor::fromRgba(Theme::kPrimary));
    m_text->setObjectName(QStringLiteral("aiContentText"));
    m_text->setWordWrap(true);
    // Selection by mouse and keyboard lets the user copy the answer, while the text stays
    // read-only.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFont(Theme::font(Theme::kFontBody));
    withColumn->addWidget(heading);
    withColumn->addWidget(m_text);
    withColumn->addWidget(m_regenerate, 0, Qt::AlignLeft);
    auto *withoutColumn = new QVBoxLayout(m_withoutContent);
    withoutColumn->setContentsMargins(0, 16, 0, 16);
    withoutColumn->setSpacing(12);
    m_emptyText->setObjectName(QStringLiteral("aiEmptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(m_emptyText, Theme::TextRole::Muted);
    withoutColumn->addWidget(m_emptyText);
    withoutColumn->addWidget(m_generate, 0, Qt::AlignCenter);
    // Both halves sit in the same card, and refresh() shows just one of them, depending on whether
    // m_content is empty.
    contentCard->column()->addWidget(m_withContent);
    contentCard->column()->addWidget(m_withoutContent);
    column->addWidget(contentCard);

    // What the reviews are.
    auto *note = new AppCard;
    note->setObjectName(QStringLiteral("aiNoteCard"));
    auto *noteTitle = plainLabel(QStringLiteral("AI 功能说明"));
    noteTitle->setFont(Theme::font(Theme::kFontBody, QFont::Bold));
    note->column()->addWidget(noteTitle);
    for (const char *line : {"• 日省：每日回顾生活状态", "• 月省：月度生活模式分析", "• 年省：年度成长历程回顾"}) {
        auto *l = plainLabel(QString::fromUtf8(line));
        Theme::setTextRole(l, Theme::TextRole::Secondary);
        note->column()->addWidget(l);
    }
    auto *caveat = plainLabel(QStringLiteral("AI 生成的内容仅供您参考，不代表最终结论。"));
    QFont italic = Theme::font(Theme::kFontSmall);
    italic.setItalic(true);
    caveat->setFont(italic);
    caveat->setWordWrap(true);
    Theme::setTextRole(caveat, Theme::TextRole::Muted);
    note->column()->addWidget(caveat);
    column->addWidget(note);
    column->addStretch(1);

    // Both buttons run the same request for the selected kind; they differ only in the label given
    // to startDetached. They lie on page 1, so they are out of view while a request runs.
    connect(m_generate, &QPushButton::clicked, this, [this] { startDetached(request(), "AISummary: generate"); });
    connect(m_regenerate, &QPushButton::clicked, this, [this] { startDetached(request(), "AISummary: again"); });
    // Comes last because it touches the tabs and labels set up above. It draws the empty state for
    // the daily kind and sends nothing.
    refresh();
}

// Busy wins over the other two, so an empty m_content during a request is not reported as Empty.
AISummaryScreen::Shown AISummaryScreen::shown() const
{
    if (m_busy)
        return Shown::Busy;
    return m_content.isEmpty() ? Shown::Empty : Shown::Content;
}

void AISummaryScreen::select(int index)
{
    if (index < 0 || index >= kKinds)
        return;
    // A tap while a review is being written changes nothing: one at a time.
    if (m_busy) {
        // The click has already toggled the tapped tab's checked state. Redrawing puts the mark
        // back on m_index, the kind whose review is still being written.
        refresh();
        return;
    }
    m_index = index;
    refresh();
    // Tapping the tab that is already selected also lands here and asks for its review again.
    startDetached(request(), "AISummary: tab");
}

QCoro::Task<void> AISummaryScreen::request()
{
    if (m_busy)
        co_return;
    // Set before the first suspension, so a second call made while this one waits returns at the
    // check above. Each path that leaves with the screen alive has to clear it again, or the page
    // would stay busy.
    m_busy = true;
    m_content.clear();
    refresh();
    // Without a token nothing is sent: the page falls back to the empty state, with no message.
    if (!m_ctx.account().token) {
        m_busy = false;
        refresh();
        co_return;
    }
    // The page can be destroyed while the reply is pending. The guard is tested after the wait,
    // before any member is touched again; until then the handlers write only to locals.
    QPointer<AISummaryScreen> self(this);
    QString content;
    // Empty means success. Each handler below fills it with the message to show, so it also
    // decides between content and toast.
    QString failure;
    try {
        // The kind and the day are read as the request starts, so a reply that arrives after
        // midnight is still the review of the day it was asked for.
        QCoro::Task<QString> fetching = m_service.fetch(kind(m_index), Clock::now().date());
        content = co_await std::move(fetching);
    } catch (const AISummaryService::Failure &error) {
        failure = kFailed + QString::fromUtf8(error.what());
    } catch (const TimeoutError &) {
        failure = kTimedOut;
    } catch (...) {
        // The catch-all turns whatever else was thrown into a message, so no failure skips the
        // code that clears m_busy.
        failure = kFailed + AppError::from(std::current_exception());
    }
    if (!self)
        co_return;
    m_busy = false;
    // An empty answer without a failure ends in the empty state too, but shows no toast.
    m_content = failure.isEmpty() ? content : QString();
    refresh();
    if (!failure.isEmpty())
        showAppToast(this, failure, {.error = true});
}

// Derives the whole view from the state and changes none of it, so calling it again is harmless.
void AISummaryScreen::refresh()
{
    for (int i = 0; i < kKinds; ++i)
        m_tabs[i]->setChecked(i == m_index);
    m_body->setCurrentIndex(m_busy ? 0 : 1);
    m_kindIcon->setPixmap(MaterialIcon::pixmap(QString::fromLatin1(kIcons[m_index]),
                                               QColor::fromRgba(Theme::kPrimary), 40));
    m_kindTitle->setText(label(m_index));
    // The date is taken from the clock at each redraw and is not stored, so the line moves to a
    // new day only when something triggers a refresh.
    m_dateLine->setText(dateLine(m_index, Clock::now().date()));
    const bool has = !m_content.isEmpty();
    m_withContent->setVisible(has);
    m_withoutContent->setVisible(!has);
    m_text->setText(m_content);
    // The kind's name completes the sentence, for example "点击下方按钮生成月省" for index 1.
    m_emptyText->setText(QStringLiteral("点击下方按钮生成") + label(m_index));
}
