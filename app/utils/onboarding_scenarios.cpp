/*
 * Builds the guide's scenarios and tours as immutable shared objects. Each builder keeps its
 * result in a function-local static, so repeated calls return the same pointer and the texts are
 * converted once. The small helpers in the unnamed namespace assemble steps from UTF-8 literals,
 * and scenarioFor and moduleScenarioFor choose a builder by key. Both choosers end in a default,
 * so a caller gets a scenario for whatever key it passes.
 */
#include "utils/onboarding_scenarios.h"

namespace OnboardingScenarios {

namespace {

// Tab indexes stored in the steps; they have to agree with the order of the tabs on the main
// screen.
constexpr int kToday = 0;
constexpr int kPeople = 1;
constexpr int kMoney = 2;

// The texts arrive as const char pointers, where QStringLiteral cannot be used, so they are
// decoded as UTF-8 at run time. The kind defaults to normal because only contact-entry steps
// differ.
OnboardingStep step(const char *target, int tab, const char *title, const char *body,
                    OnboardingCheck check, OnboardingStepKind kind = OnboardingStepKind::normal)
{
    return OnboardingStep{QString::fromUtf8(target), tab, QString::fromUtf8(title), QString::fromUtf8(body),
                          check, kind};
}

OnboardingStep contactEntry(const char *title)
{
    return contactEntryStep(QString::fromUtf8(title));
}

// The list is taken by value and moved in, so it is not copied again. Ptr points to a const
// scenario, which lets the callers share it without one changing it for the others.
Ptr scenario(const char *title, QList<OnboardingStep> steps, bool isModule = false)
{
    return std::make_shared<const OnboardingScenario>(
            OnboardingScenario{QString::fromUtf8(title), std::move(steps), isModule});
}

} // namespace

// Returns a fresh step on each call, and only the title varies between scenarios. Its check is
// OnboardingCheck::person, the same one manualEntryStep hands on.
OnboardingStep contactEntryStep(const QString &title)
{
    return OnboardingStep{QStringLiteral("person.import"), kPeople, title,
                          QStringLiteral("从通讯录导入，或手动新增一位。"), OnboardingCheck::person,
                          OnboardingStepKind::contactEntry};
}

// Keeps the tab and the check of the given step, so the manual route is completed by the same
// condition as the import. Target, title and body are replaced, which means a scenario's own title
// such as "导入你的客户" is not carried over.
OnboardingStep manualEntryStep(const OnboardingStep &contactEntry)
{
    return OnboardingStep{QStringLiteral("person.add"), contactEntry.tab, QStringLiteral("新增一个联系人"),
                          QStringLiteral("点右下角「+」，填姓名与联系方式。"), contactEntry.check,
                          OnboardingStepKind::contactEntry};
}

// The fallback of scenarioFor. Its last step has OnboardingCheck::none, as in the other three
// scenarios: it only asks the user to look at something, so there is no new record to check for.
Ptr generic()
{
    static const Ptr s = scenario("搭好你的地基", {
        contactEntry("导入你的联系人"),
        step("task.add", kToday, "添加一个任务", "点「重要且紧急」新建任务，写下待办和时间。", OnboardingCheck::task),
        step("transaction.add", kMoney, "记第一笔账", "点右下角「+」记一笔收支，可关联联系人。",
             OnboardingCheck::transaction),
        step("", kPeople, "回看人脉档案", "点开一位联系人：往来、承诺与日子一屏尽览。", OnboardingCheck::none),
    });
    return s;
}

Ptr office()
{
    static const Ptr s = scenario("理清一周的活", {
        contactEntry("导入你的同事"),
        step("task.add", kToday, "排出优先级", "在四象限新建任务，设截止与提醒。", OnboardingCheck::task),
        step("transaction.add", kMoney, "记一笔支出", "记录报销、通勤或餐费，按月看结构。",
             OnboardingCheck::transaction),
        step("", kToday, "看今日全貌", "回到「今日」，四象限一屏看清轻重缓急。", OnboardingCheck::none),
    });
    return s;
}

Ptr family()
{
    static const Ptr s = scenario("记好人情账", {
        contactEntry("导入你的亲友"),
        step("task.add", kToday, "设一个纪念日提醒", "新建任务，选公历/农历重复，到期自动提醒。",
             OnboardingCheck::task),
        step("transaction.add", kMoney, "记一笔随礼", "记一笔往来 / 份子钱，关联这位亲友。",
             OnboardingCheck::transaction),
        step("", kPeople, "看往来平衡", "点开档案：谁给我、我该回多少，一清二楚。", OnboardingCheck::none),
    });
    return s;
}

Ptr business()
{
    static const Ptr s = scenario("跟进一位客户", {
        contactEntry("导入你的客户"),
        step("task.add", kToday, "设置跟进提醒", "新建任务「本周回访」，设一个提醒时间。", OnboardingCheck::task),
        step("transaction.add", kMoney, "记一笔招待费", "记一笔餐饮支出，关联这位客户。",
             OnboardingCheck::transaction),
        step("", kPeople, "看关系活跃度", "点开客户档案：多久没联系一眼可见。", OnboardingCheck::none),
    });
    return s;
}

// The first step is written out and not taken from contactEntryStep because its body names both
// the import and the "+" button; target, tab, check and kind are the same. The trailing true marks
// the scenario as a module tour.
Ptr personModule()
{
    static const Ptr s = scenario("人脉：把关系管起来", {
        step("person.import", kPeople, "把联系人搬进来",
             "点右上角导入，从通讯录一键加入；也可点右下角「+」手动新增。", OnboardingCheck::person,
             OnboardingStepKind::contactEntry),
        step("person.profile.money", kPeople, "点开一个人的档案",
             "在列表点任意联系人 → 这里看他和你的往来（应收 / 应付）。", OnboardingCheck::none),
        step("person.network", kPeople, "看看你的人脉网",
             "回到人脉页，点右上方「图谱」图标，看你和谁最近、谁和谁相连。", OnboardingCheck::none),
    }, true);
    return s;
}

Ptr taskModule()
{
    static const Ptr s = scenario("日程：任务与提醒", {
        step("task.add", kToday, "新建一个任务", "点「重要且紧急」象限卡的「+」，写下待办、时间与提醒。",
             OnboardingCheck::task),
        step("today.ai", kToday, "让 AI 帮你总结", "点顶部 ✨，一键看今日重点与建议。", OnboardingCheck::none),
        step("today.pomodoro", kToday, "番茄钟专注", "点右下角 🍅，选一个任务开始专注计时。",
             OnboardingCheck::none),
    }, true);
    return s;
}

// Only the first step checks for a new record, here a transaction; the other two point at things
// to look at.
Ptr transactionModule()
{
    static const Ptr s = scenario("记账：钱和人都记清", {
        step("transaction.add", kMoney, "记第一笔账",
             "点右下角「+」记一笔收支；可一句话输入，如「请张三吃饭300」。", OnboardingCheck::transaction),
        step("transaction.stats", kMoney, "看收支统计", "点顶部柱状图，按月看你的收支结构与趋势。",
             OnboardingCheck::none),
        step("transaction.accounts", kMoney, "看账户明细", "点顶部钱包，管理现金/银行卡/往来账户与实时余额。",
             OnboardingCheck::none),
    }, true);
    return s;
}

// The match is exact and case-sensitive, so "Sales" would get the generic scenario. Several
// identities share the business scenario, and a new one of that sort only needs an entry in this
// list.
Ptr scenarioFor(const QString &identity)
{
    static const QStringList businessIds = {
        QStringLiteral("business"), QStringLiteral("sales"), QStringLiteral("entrepreneur"),
        QStringLiteral("professional"), QStringLiteral("lawyer"), QStringLiteral("freelancer"),
    };
    if (businessIds.contains(identity))
        return business();
    if (identity == QLatin1String("office"))
        return office();
    if (identity == QLatin1String("family"))
        return family();
    return generic();
}

// "person" is not tested by name: it reaches personModule through the default, like an unknown
// key.
Ptr moduleScenarioFor(const QString &module)
{
    if (module == QLatin1String("transaction"))
        return transactionModule();
    if (module == QLatin1String("task"))
        return taskModule();
    return personModule();
}

} // namespace OnboardingScenarios
