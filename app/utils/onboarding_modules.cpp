/*
 * Holds two fixed lists, each built on the first call and handed out by const reference, so
 * callers share one copy. The leading key of each entry is a value that scenarioFor or
 * moduleScenarioFor in OnboardingScenarios compares against. Those functions answer an unknown key
 * with a default, so a key renamed on one side only leads to the wrong guide without an error.
 */
#include "utils/onboarding_modules.h"

namespace OnboardingModules {

const QList<OnboardingIdentity> &identities()
{
    static const QList<OnboardingIdentity> list = {
        {QStringLiteral("business"), QStringLiteral("客户 / 接单"), QStringLiteral("销售 · 老板 · 律师 · 顾问 · 自由职业"),
         QStringLiteral("handshake")},
        {QStringLiteral("office"), QStringLiteral("工作 / 事务"), QStringLiteral("任务 · 协作 · 报销记账"),
         QStringLiteral("badge")},
        {QStringLiteral("family"), QStringLiteral("亲友 / 人情"), QStringLiteral("随礼份子 · 纪念日 · 共同开销"),
         QStringLiteral("favorite_border")},
    };
    return list;
}

const QList<OnboardingModule> &modules()
{
    static const QList<OnboardingModule> list = {
        {QStringLiteral("person"), QStringLiteral("人脉"), QStringLiteral("导入联系人 · 看档案 · 人脉图谱"),
         QStringLiteral("people")},
        {QStringLiteral("transaction"), QStringLiteral("记账"), QStringLiteral("记一笔 · 收支统计 · 账户明细"),
         QStringLiteral("account_balance_wallet")},
        {QStringLiteral("task"), QStringLiteral("日程"), QStringLiteral("新建任务 · AI 总结 · 番茄钟"),
         QStringLiteral("today")},
    };
    return list;
}

} // namespace OnboardingModules
