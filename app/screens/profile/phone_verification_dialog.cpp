/*
 * Lays out the card that asks for the SMS code before an account is deleted, and turns clicks into
 * signals. It sends no request itself: the owner listens to the signals, does the work and reports
 * progress back through setSending(), setVerifying() and setDebugCode(). The countdown comes from
 * outside, so it can outlast one dialog.
 */
#include "screens/profile/phone_verification_dialog.h"

#include "config/theme.h"
#include "controls/async_submit_button.h"
#include "controls/debug_code_note.h"
#include "controls/icon_label.h"
#include "controls/sms_code_button.h"
#include "utils/phone_mask.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

PhoneVerificationDialog::PhoneVerificationDialog(const QString &phone, SmsCountdown *countdown, QWidget *parent)
    : DialogCard(QStringLiteral("手机验证"), parent)
{
    setObjectName(QStringLiteral("phoneVerificationDialog"));
    auto *symbol = new IconLabel(QStringLiteral("sms"), QColor::fromRgba(Theme::kPrimary), 40);
    symbol->setObjectName(QStringLiteral("dialogSymbol"));
    body()->addWidget(symbol, 0, Qt::AlignLeft);

    auto *bound = new QLabel(QStringLiteral("已绑定手机号：") + maskPhone(phone));
    bound->setObjectName(QStringLiteral("boundPhone"));
    // Plain text keeps QLabel from detecting and rendering markup in the number.
    bound->setTextFormat(Qt::PlainText);
    bound->setFont(Theme::font(Theme::kFontBody + 1));
    bound->setStyleSheet(QStringLiteral("color: #5F6670;"));
    body()->addWidget(bound);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("deletionCode"));
    m_code->setPlaceholderText(QStringLiteral("请输入验证码"));
    m_code->setMaxLength(6);
    // The pattern also accepts fewer than six digits, so the field can be filled step by step;
    // ProfileScreen::verifyAndDelete() checks for the full length.
    m_code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), m_code));
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_code->setMinimumHeight(42);
    row->addWidget(m_code, 1);
    m_codeButton = new SmsCodeButton(countdown);
    // The button stays clickable while the countdown runs, so a click then still emits
    // codeRequested.
    m_codeButton->setUsableDuringCountdown(true);
    m_codeButton->setFixedHeight(42);
    row->addWidget(m_codeButton);
    body()->addLayout(row);

    m_debug = new DebugCodeNote;
    body()->addWidget(m_debug);

    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setMinimumHeight(38);
    cancel->setCursor(Qt::PointingHandCursor);
    Theme::setVariant(cancel, "text");
    m_verify = new AsyncSubmitButton(QStringLiteral("验证并注销"));
    m_verify->setObjectName(QStringLiteral("verifyButton"));
    m_verify->setMinimumHeight(38);
    m_verify->setFixedWidth(128);
    Theme::setVariant(m_verify, "danger");
    buttons()->addWidget(cancel);
    buttons()->addWidget(m_verify);

    connect(cancel, &QPushButton::clicked, this, &PhoneVerificationDialog::cancelled);
    connect(m_codeButton, &QPushButton::clicked, this, &PhoneVerificationDialog::codeRequested);
    // The code is read at the moment of the click, not when the dialog is built.
    m_verify->setAction([this] { emit verifyRequested(code()); });
    // Return in the field takes the same path as the button and emits the same signal.
    connect(m_code, &QLineEdit::returnPressed, this, [this] { emit verifyRequested(code()); });
    m_code->setFocus();
}

QString PhoneVerificationDialog::code() const
{
    // Trimmed, so the length test in the owner sees the code alone.
    return m_code->text().trimmed();
}

void PhoneVerificationDialog::setSending(bool sending)
{
    m_codeButton->setSending(sending);
}

void PhoneVerificationDialog::setVerifying(bool verifying)
{
    // Passes the busy state to the button; the owner has to switch it off again after a failed
    // attempt.
    m_verify->setBusy(verifying);
}

void PhoneVerificationDialog::setDebugCode(const QString &code)
{
    m_debug->setCode(code);
}
