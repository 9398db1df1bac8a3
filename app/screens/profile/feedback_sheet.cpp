/*
 * Builds the feedback form and sends what the user typed. The constructor lays out category chips,
 * a content box and a contact field, and gives the submit button an action that starts submit() as
 * a detached coroutine. submit() checks the content, marks the form busy, waits for AuthService
 * and then either finishes the surrounding overlay or reports the error. The chip ids in the
 * button group are indexes into the category list, which ties the constructor, category() and
 * setCategory() together.
 */
#include "screens/profile/feedback_sheet.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "controls/app_toast.h"
#include "controls/async_submit_button.h"
#include "controls/modal_overlay.h"
#include "services/auth_service.h"
#include "services/fire_and_forget.h"
#include "utils/api_error.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// The value goes to the service and into the chip's object name; the label is what the user reads.
struct Category {
    const char *value;
    QString label;
};

const QList<Category> &categories()
{
    // Built at the first call and kept, so references to the entries stay valid. The position of
    // an entry doubles as its button id, and entry 0 is the default.
    static const QList<Category> list{{"suggestion", QStringLiteral("功能建议")},
                                      {"bug", QStringLiteral("Bug")},
                                      {"other", QStringLiteral("其他")}};
    return list;
}

} // namespace

FeedbackSheet::FeedbackSheet(AppContext &context, QWidget *parent)
    : QFrame(parent)
    , m_context(context)
    , m_categories(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("feedbackSheet"));
    setStyleSheet(QStringLiteral("QFrame#feedbackSheet { background: white; border-top-left-radius: %1px;"
                                 " border-top-right-radius: %1px; }")
                      .arg(Theme::kSheetRadius));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 20);
    layout->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("意见反馈"));
    setAccessibleName(title->text());
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setFont(Theme::font(Theme::kFontHeadline, QFont::DemiBold));
    layout->addWidget(title);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (int i = 0; i < categories().size(); ++i) {
        auto *chip = new QPushButton(categories()[i].label);
        chip->setObjectName(QStringLiteral("category_") + QString::fromLatin1(categories()[i].value));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral(
            "QPushButton { background: #F3F4F6; color: #5F6670; border: 1px solid transparent; border-radius: 16px;"
            " padding: 6px 16px; }"
            "QPushButton:checked { background: #E8F1FB; color: #4A90D9; border-color: #4A90D9; }"
            "QPushButton:focus { border-color: #4A90D9; }"));
        // The id equals the list index: the third chip gets id 2, which category() turns back into
        // "other".
        m_categories->addButton(chip, i);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    m_categories->button(0)->setChecked(true);
    layout->addLayout(chips);

    m_content = new QPlainTextEdit;
    m_content->setObjectName(QStringLiteral("feedbackContent"));
    m_content->setPlaceholderText(QStringLiteral("请描述您的问题或建议…"));
    m_content->setAccessibleName(QStringLiteral("问题或建议"));
    // Tab moves on to the contact field instead of typing a tab into the text.
    m_content->setTabChangesFocus(true);
    const int line = QFontMetrics(m_content->font()).lineSpacing();
    // Room for four lines plus 20 pixels: a line spacing of 18 gives a height of 92.
    m_content->setFixedHeight(line * 4 + 20);
    connect(m_content, &QPlainTextEdit::textChanged, this, &FeedbackSheet::clampContent);
    layout->addWidget(m_content);

    m_contact = new QLineEdit;
    m_contact->setObjectName(QStringLiteral("feedbackContact"));
    m_contact->setPlaceholderText(QStringLiteral("联系方式（可选）"));
    m_contact->setAccessibleName(m_contact->placeholderText());
    m_contact->setMinimumHeight(44);
    // QLineEdit enforces its own limit; QPlainTextEdit has no such property, hence clampContent()
    // for the content box.
    m_contact->setMaxLength(200);
    layout->addWidget(m_contact);

    m_submit = new AsyncSubmitButton(QStringLiteral("提交反馈"));
    m_submit->setObjectName(QStringLiteral("feedbackSubmit"));
    m_submit->setAction([this] { startDetached(submit(), "FeedbackSheet: submit"); });
    layout->addWidget(m_submit);
}

QString FeedbackSheet::category() const
{
    // checkedId() is -1 when no chip is checked; that case falls back to entry 0, "suggestion".
    const int id = m_categories->checkedId();
    return QString::fromLatin1(categories().value(id < 0 ? 0 : id).value);
}

void FeedbackSheet::setCategory(const QString &category)
{
    // A value that matches no entry leaves the current choice as it is.
    for (int i = 0; i < categories().size(); ++i) {
        if (category == QLatin1String(categories()[i].value))
            m_categories->button(i)->setChecked(true);
    }
}

void FeedbackSheet::clampContent()
{
    const QString text = m_content->toPlainText();
    if (text.size() <= kMaxContent)
        return;
    // Without the blocker setPlainText() would emit textChanged and enter this method again from
    // within itself.
    const QSignalBlocker block(m_content);
    m_content->setPlainText(text.left(kMaxContent));
    // setPlainText() puts the cursor at the start, so typing would otherwise go on in front of the
    // text.
    m_content->moveCursor(QTextCursor::End);
}

QString FeedbackSheet::failureText(const QString &error)
{
    const QString reason = error == QLatin1String(AuthService::kSessionExpired) ? AppError::httpStatus(401) : error;
    return QStringLiteral("反馈提交失败：") + reason;
}

QCoro::Task<void> FeedbackSheet::submit()
{
    // A second click while a request is running ends here, so one form is not sent twice at once.
    if (m_submitting)
        co_return;
    const QString content = m_content->toPlainText().trimmed();
    if (content.isEmpty()) {
        showAppToast(this, QStringLiteral("请填写反馈内容"), {.error = true});
        co_return;
    }
    // The sheet can be destroyed while the request runs, so both guarded pointers are taken before
    // the wait and tested after it.
    QPointer<FeedbackSheet> self(this);
    QPointer<QWidget> window(this->window());
    m_submitting = true;
    m_submit->setBusy(true);
    AuthService &service = m_context.authService();
    const QString chosen = category();
    const QString contact = m_contact->text().trimmed();
    const Json answer = co_await service.submitFeedback(chosen, contact, content);
    // An object with an "error" key is what counts as a failure; its text ends up in
    // failureText().
    const std::optional<QString> error =
        answer.is_object() && answer.contains("error") ? std::optional<QString>(jStr(answer["error"])) : std::nullopt;
    if (!error) {
        // The message goes to the window, not the sheet, because the sheet is about to close or is
        // already gone.
        if (window)
            showAppToast(window, QStringLiteral("反馈已提交，感谢您的支持！"), {.success = true});
        if (self) {
            m_submitting = false;
            m_submit->setBusy(false);
            if (ModalOverlay *overlay = ModalOverlay::of(this))
                overlay->finish(true);
        }
        co_return;
    }
    // Members may be touched again only after this test.
    if (!self)
        co_return;
    m_submitting = false;
    m_submit->setBusy(false);
    showAppToast(this, failureText(*error), {.error = true});
}
