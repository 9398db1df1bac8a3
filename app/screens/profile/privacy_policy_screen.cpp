/*
 * Holds the privacy policy text as data and turns it into a page of labels. sections() supplies
 * the headings and their items, and the constructor walks through them and fills one card inside
 * the scrolling column of ProfilePage. A change of wording therefore needs an edit in the list
 * alone, with no change to the layout code.
 */
#include "screens/profile/privacy_policy_screen.h"

#include "config/theme.h"
#include "controls/app_card.h"

#include <QLabel>
#include <QVBoxLayout>

const QList<PrivacyPolicyScreen::Section> &PrivacyPolicyScreen::sections()
{
    // Built once, at the first call, and handed out by reference, so callers can iterate without
    // copying and the reference stays valid. Section and item numbers are part of the strings, so
    // inserting or moving an entry means renumbering its neighbours by hand.
    static const QList<Section> list{
        {QStringLiteral("一、我们收集的信息"),
         {QStringLiteral("1. 账户信息：用户名、邮箱、手机号（用于注册与登录）。"),
          QStringLiteral("2. 个人资料：昵称、头像、个性签名（由您主动填写）。"),
          QStringLiteral("3. 使用数据：您的记账记录、人脉信息、任务列表等（存储于云端，供您多端同步）。"),
          QStringLiteral("4. 设备信息：设备类型、设备名称、最后同步时间（用于设备管理）。")}},
        {QStringLiteral("二、信息的使用"),
         {QStringLiteral("1. 为您提供记账、人脉管理、任务提醒等核心功能。"),
          QStringLiteral("2. 数据同步与备份，确保多端数据一致。"), QStringLiteral("3. 改进产品体验与安全性。")}},
        {QStringLiteral("三、信息的存储与保护"),
         {QStringLiteral("1. 您的数据加密存储在我们的服务器上。"),
          QStringLiteral("2. 我们采取合理的安全措施保护您的个人信息。"),
          QStringLiteral("3. 您有权随时删除账户及全部数据。")}},
        {QStringLiteral("四、信息的共享"),
         {QStringLiteral("1. 我们不会将您的个人信息出售给第三方。"),
          QStringLiteral("2. 除非获得您的明确同意或法律要求，否则不会向第三方共享您的个人数据。")}},
        {QStringLiteral("五、您的权利"),
         {QStringLiteral("1. 访问、更正或删除您的个人信息。"), QStringLiteral("2. 撤回已同意的数据处理授权。"),
          QStringLiteral("3. 注销账户并删除全部数据。")}},
        {QStringLiteral("六、联系我们"), {QStringLiteral("如有任何隐私相关问题，请通过意见反馈功能联系我们。")}},
    };
    return list;
}

PrivacyPolicyScreen::PrivacyPolicyScreen(QWidget *parent)
    : ProfilePage(QStringLiteral("隐私政策"), parent)
{
    setObjectName(QStringLiteral("privacyPolicyScreen"));
    auto *card = new AppCard;
    card->setObjectName(QStringLiteral("policyCard"));
    card->column()->setSpacing(6);
    auto *title = new QLabel(QStringLiteral("隐私政策"));
    title->setObjectName(QStringLiteral("policyTitle"));
    title->setFont(Theme::font(Theme::kFontDisplay, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: #1F2329;"));
    card->column()->addWidget(title);
    auto *updated = new QLabel(kUpdated);
    updated->setObjectName(QStringLiteral("policyUpdated"));
    updated->setFont(Theme::font(Theme::kFontCaption));
    updated->setStyleSheet(QStringLiteral("color: #8A9099;"));
    card->column()->addWidget(updated);
    // Headings and items go into the same column in list order; the first section, for example,
    // gives one heading followed by four item labels. Labels of one kind share an object name, so
    // a lookup by name has several matches.
    for (const Section &section : sections()) {
        // Extra space on top of the column's spacing of 6, so a heading stands apart from the
        // items before it.
        card->column()->addSpacing(10);
        auto *heading = new QLabel(section.heading);
        heading->setObjectName(QStringLiteral("policyHeading"));
        heading->setFont(Theme::font(Theme::kFontSubtitle + 1, QFont::Bold));
        heading->setStyleSheet(QStringLiteral("color: #4A90D9;"));
        card->column()->addWidget(heading);
        for (const QString &item : section.items) {
            auto *line = new QLabel(item);
            line->setObjectName(QStringLiteral("policyItem"));
            // Without wrapping a long item would ask for its full width, and the page has no
            // horizontal scroll bar to reach the rest.
            line->setWordWrap(true);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            line->setFont(Theme::font(Theme::kFontBody));
            line->setStyleSheet(QStringLiteral("color: #3C4148;"));
            card->column()->addWidget(line);
        }
    }
    column()->addWidget(card);
    // The stretch takes up the spare height on a tall window, so the card stays at the top.
    column()->addStretch(1);
}
