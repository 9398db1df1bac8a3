// Writes the start-up benchmark's data set (bench/startup.sh) through the
// program's own stores, in the folders the environment names (HOME and
// XDG_*): a signed-in user (who finished the guide) whose token sits in the desktop's Secret Service,
// and a local copy with 10,000 persons, 20,000 relations, 50,000
// transactions and 5,000 tasks, dated around today.
//
//   startup_seed            writes the set; exit 0 on success

#include "bench_await.h"
#include "platform/platform.h"
#include "platform/plugin_registry.h"
#include "register_generated_plugins.h"
#include "services/auth_storage.h"
#include "services/local_database.h"
#include "services/onboarding_service.h"

#include <QApplication>
#include <QDate>
#include <QTextStream>

#include <string>
#include <vector>

namespace {

// Ties the set together: the stored user, the user_id of each row and the key of the
// finished-guide flag all use this id, so they have to change together.
const std::string kUser = "bench-user";

// Negative offsets lie in the past: -1 is yesterday. The text holds the date alone; persons()
// appends a time to it.
std::string day(int offset)
{
    return QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

// Ids run from p0 to p9999. Relations, transactions and tasks build their person ids with % 10000,
// so a smaller count here would leave them naming persons that do not exist.
std::vector<Json> persons()
{
    static const char *const kinds[] = {"朋友", "同事", "家人", "客户", "同学"};
    std::vector<Json> rows;
    // The minus binds before %, so -i % 700 is zero or negative: i = 701 gives -1, yesterday.
    // Creation dates thus spread over today and the 699 days before it.
    for (int i = 0; i < 10000; ++i)
        rows.push_back(Json{{"id", "p" + std::to_string(i)}, {"user_id", kUser},
                            {"name", "联系人" + std::to_string(i)}, {"company", "某某公司"},
                            {"phone", "1380000" + std::to_string(10000 + i)},
                            {"tags", Json::array({"同事", "朋友"})}, {"my_relation_type", kinds[i % 5]},
                            {"is_active", 1}, {"created_at", day(-i % 700) + "T09:00:00"}});
    return rows;
}

// The second person comes from i * 7 + 13: row 0 links p0 to p13, row 1 links p1 to p20. Nobody is
// linked to themselves, since that would need 6i + 13, an odd number, to be a multiple of 10000.
// Rows i and i + 10000 name the same pair and type under different ids.
std::vector<Json> relations()
{
    std::vector<Json> rows;
    for (int i = 0; i < 20000; ++i)
        rows.push_back(Json{{"id", "r" + std::to_string(i)}, {"user_id", kUser},
                            {"person_id", "p" + std::to_string(i % 10000)},
                            {"related_person_id", "p" + std::to_string((i * 7 + 13) % 10000)},
                            {"relation_type", i % 2 ? "friend" : "colleague"}, {"is_active", 1}});
    return rows;
}

// Everything derives from the row number, so apart from the dates each run gives the same rows.
// Row 7 is an expense of 19.5 from a1, dated seven days ago, in category c-out-3 and with person
// p7.
std::vector<Json> transactions()
{
    std::vector<Json> rows;
    for (int i = 0; i < 50000; ++i) {
        const bool transfer = i % 23 == 0;
        Json row{{"id", "t" + std::to_string(i)}, {"user_id", kUser},
                 {"direction", transfer ? "transfer" : (i % 5 ? "expense" : "income")},
                 {"type", "daily"}, {"amount", 12.5 + i % 300}, {"description", "午饭"},
                 {"date", day(-(i % 730))}, {"account_id", "a" + std::to_string(i % 3)},
                 {"is_active", 1}};
        // A transfer carries a target account and no category. The target is the next account in
        // the ring, so it differs from the source: row 23 goes from a2 to a0. For other rows the
        // category prefix repeats the i % 5 test of the direction, which keeps the two in
        // agreement: row 5 is income in c-in-1.
        if (transfer)
            row["target_account_id"] = "a" + std::to_string((i + 1) % 3);
        else
            row["category_id"] = std::string(i % 5 ? "c-out-" : "c-in-") + std::to_string(i % 4);
        if (i % 7 == 0)
            row["person_id"] = "p" + std::to_string(i % 10000);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Importance changes with each row and urgency with every second one, so four rows cover all four
// pairings: high/high, low/high, high/low, low/low. Completed tasks are the rows divisible by 4,
// hence all high/high. End dates run from 20 days ago (i = 0) to 39 days ahead (i = 59).
std::vector<Json> tasks()
{
    static const char *const levels[] = {"high", "low"};
    std::vector<Json> rows;
    for (int i = 0; i < 5000; ++i)
        rows.push_back(Json{{"id", "k" + std::to_string(i)}, {"user_id", kUser},
                            {"title", "任务" + std::to_string(i)}, {"status", i % 4 ? "pending" : "completed"},
                            {"importance", levels[i % 2]}, {"urgency", levels[(i / 2) % 2]},
                            {"end_date", day(i % 60 - 20)}, {"person_id", "p" + std::to_string(i % 10000)},
                            {"reminder", Json{{"type", "time"}, {"time", "09:00"}}}, {"is_active", 1}});
    return rows;
}

// The ids a0 to a2 are those transactions() forms with % 3; adding or removing an account means
// changing that divisor too.
std::vector<Json> accounts()
{
    return {Json{{"id", "a0"}, {"user_id", kUser}, {"name", "现金"}, {"account_type", "cash"},
                 {"initial_balance", 1000}, {"is_active", 1}},
            Json{{"id", "a1"}, {"user_id", kUser}, {"name", "银行卡"}, {"account_type", "bank"},
                 {"initial_balance", 50000}, {"is_active", 1}},
            Json{{"id", "a2"}, {"user_id", kUser}, {"name", "信用卡"}, {"account_type", "credit"},
                 {"initial_balance", 0}, {"is_active", 1}}};
}

// Four categories for each direction, matching the % 4 in transactions(). The id prefix has to
// agree with the direction.
std::vector<Json> categories()
{
    static const char *const out[] = {"餐饮", "交通", "购物", "娱乐"};
    static const char *const in[] = {"工资", "奖金", "理财", "其他"};
    std::vector<Json> rows;
    for (int i = 0; i < 4; ++i) {
        rows.push_back(Json{{"id", "c-out-" + std::to_string(i)}, {"user_id", kUser}, {"name", out[i]},
                            {"direction", "expense"}, {"is_active", 1}});
        rows.push_back(Json{{"id", "c-in-" + std::to_string(i)}, {"user_id", kUser}, {"name", in[i]},
                            {"direction", "income"}, {"is_active", 1}});
    }
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The same names as the host program sets. Qt builds its per-application folders from them, so
    // a different name here could send the data where the program does not look.
    QCoreApplication::setApplicationName(QStringLiteral("Tallymere"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tallymere"));
    // Installed ahead of the storage calls, because Platform::current() is asked for its stores
    // below. The registry is not deleted and lasts until the process ends.
    auto *registry = new PluginRegistry;
    RegisterGeneratedPlugins(*registry);
    Platform::install(Platform::fromRegistry(*registry));
    QTextStream err(stderr);

    const Json user{{"id", kUser}, {"username", "bench"}, {"nickname", "基准用户"}, {"phone", "13800000000"}};
    AuthStorage::setPrefString(AuthStorage::kUser, QString::fromStdString(user.dump()));
    if (!bench::awaitTask(AuthStorage::writeToken(QStringLiteral("bench-token")))) {
        err << "startup_seed: the Secret Service did not keep the token (is a keyring unlocked?)" << Qt::endl;
        return 1;
    }

    // A returning user: the guide was finished long ago.
    if (PreferencesStore *prefs = Platform::current().preferences)
        prefs->setBool(OnboardingService::doneKey(QString::fromStdString(kUser)), true);

    // Rows that others refer to go in first: persons before relations, accounts and categories
    // before transactions.
    LocalDatabase db;
    bench::awaitTask(db.cachePersons(persons()));
    bench::awaitTask(db.cachePersonRelations(relations()));
    bench::awaitTask(db.cacheAccounts(accounts()));
    bench::awaitTask(db.cacheTransactionCategories(categories()));
    bench::awaitTask(db.cacheTransactions(transactions()));
    bench::awaitTask(db.cacheTasks(tasks()));
    return 0;
}
