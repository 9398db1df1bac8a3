#pragma once

#include <QFrame>
#include <QString>

#include <QCoroTask>

class AppContext;
class AsyncSubmitButton;
class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;

// The sheet "意见反馈": a category ("功能建议" suggestion, "Bug" bug, "其他"
// other; the first chosen at first), the content (at most 5000 characters)
// and an optional contact. "提交反馈" sends it with AuthService and closes
// the sheet on success; a refused or failed request keeps the sheet and its
// text and says why.
class FeedbackSheet : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMaxContent = 5000;

    explicit FeedbackSheet(AppContext &context, QWidget *parent = nullptr);

    QString category() const;
    void setCategory(const QString &category);
    QPlainTextEdit *contentEdit() const { return m_content; }
    QLineEdit *contactEdit() const { return m_contact; }
    bool isSubmitting() const { return m_submitting; }

    QCoro::Task<void> submit();

    // The message of a failed submission: "反馈提交失败：" and the error
    // ("session_expired" shows the expired sign-in text).
    static QString failureText(const QString &error);

private:
    AppContext &m_context;
    void clampContent();

    QButtonGroup *m_categories;
    QPlainTextEdit *m_content;
    QLineEdit *m_contact;
    AsyncSubmitButton *m_submit;
    bool m_submitting = false;
};
