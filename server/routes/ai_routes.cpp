// The AI functions: reading one bookkeeping line into transaction members,
// and the daily, monthly and yearly reviews. Each asks the configured AI
// endpoint first (answer `source` "ai") and falls back to the built-in rules
// (`source` "rule") when none is configured or it fails in any way.

#include "routes/routes.h"

#include "ai/ai_client.h"
#include "http/blocking_pool.h"
#include "http/json_input.h"
#include "logic/ai_prompts.h"
#include "logic/record_fields.h"
#include "logic/summaries.h"
#include "logic/transaction_parser.h"
#include "routes/money_support.h"
#include "routes/route_support.h"
#include "server_context.h"
#include "store/record_store.h"

namespace srv::Routes {

namespace {

using namespace JsonInput;
using namespace RouteSupport;

// Asked for on each request; nothing means that the rules answer directly, without the pool or the
// quota.
std::optional<logic::AiEndpointConfig> aiEndpoint(const Request &request)
{
    return configuredAiEndpoint(request.context->options.dataDir);
}

// Asks the configured endpoint on the pool for outside calls (503 when it
// is full), within the user's daily quota (429; a refused call does not
// count), and answers with what `finish` makes of the reply: the endpoint's
// text, or nothing when it failed.
Response askThen(Request &request, const logic::AiEndpointConfig &config, QString systemPrompt,
                 QString userPrompt, std::function<Response(const std::optional<QString> &)> finish)
{
    // Carries the outcome from the pool to the last callback. `content` stays empty both when the
    // quota refused the call and when the endpoint failed, so the flag is needed to tell them
    // apart.
    struct Call
    {
        bool overQuota = false;
        std::optional<QString> content;
    };
    auto call = std::make_shared<Call>();
    // The pool's work keeps a reference to this context, which must therefore outlive the call;
    // the user id is copied so that the work does not need the request.
    const ServerContext &context = *request.context;
    const QString user = request.userId();
    return Response::after(
        context.outsideCalls.get(),
        [call, &context, user, config, systemPrompt, userPrompt] {
            // Taken inside the pool's work, so a request turned away by a full pool has used none
            // of the quota. A call that then fails is not given back.
            if (!context.aiQuota.take(user, context.options.aiRequestsPerDay)) {
                call->overQuota = true;
                return;
            }
            call->content = askAi(config, systemPrompt, userPrompt);
        },
        [call, finish](Request &) {
            if (call->overQuota)
                throw HttpError(429, QStringLiteral("今日 AI 使用次数已达上限，请明天再试"));
            return finish(call->content);
        });
}

// Takes the rows by value so that each record can be moved into the array; their order is kept.
Json toList(std::vector<Json> rows)
{
    Json list = Json::array();
    for (Json &row : rows)
        list.push_back(std::move(row));
    return list;
}

// Fills one ParseContext and uses it for the prompt, for reading the reply and for the rules, so
// both ways of answering work from the same categories, persons and accounts.
Response parseTransaction(Request &request)
{
    const Json body = request.jsonObject();
    const QString text = requiredText(body, "text", QStringLiteral("要识别的内容")).trimmed();
    checkLength(text, 500, QStringLiteral("要识别的内容"));

    logic::ParseContext context;
    context.today = today();
    context.categories = MoneySupport::allCategories(request);
    context.persons = toList(RecordStore(request.database(), RecordTables::get(RecordTables::kPersons))
                                 .select(request.userId()));
    context.accounts = MoneySupport::accountsWithBalance(request);

    if (const auto config = aiEndpoint(request)) {
        return askThen(request, *config, logic::parseSystemPrompt(), logic::parseUserPrompt(text, context),
                       [text, context](const std::optional<QString> &content) {
                           if (content) {
                               // Two kinds of failure reach the rules below: no content at all,
                               // and a reply that cannot be read, which is logged here. `text` and
                               // `context` are captured by value because this runs after
                               // parseTransaction has returned.
                               if (auto parsed = logic::readAiParseReply(*content, context))
                                   return Response::json(*parsed);
                               qWarning().noquote() << "AI parse answer unusable; the rules answer instead";
                           }
                           return Response::json(logic::parseTransactionText(text, context));
                       });
    }
    return Response::json(logic::parseTransactionText(text, context));
}

// Shared by the three reviews, which differ only in the period. The facts are collected once,
// before the AI is asked, and both the AI's text and the rules' text are answered together with
// those same facts.
Response review(Request &request, const logic::SummaryPeriod &period)
{
    logic::SummaryRecords records;
    records.tasks = RecordStore(request.database(), RecordTables::get(RecordTables::kTasks)).select(request.userId());
    // Only the first ten characters of `date` are compared, so a time after the day does no harm:
    // "2024-03-31T22:10" counts as 2024-03-31 and stays in a period ending that day. Both ends are
    // included. Comparing as text relies on the year-month-day order with leading zeros.
    records.transactions = RecordStore(request.database(), RecordTables::get(RecordTables::kTransactions))
        .select(request.userId(), QStringLiteral("SUBSTR(date, 1, 10) >= ? AND SUBSTR(date, 1, 10) <= ?"),
                {QString::fromStdString(logic::dateText(period.first)),
                 QString::fromStdString(logic::dateText(period.last))},
                QStringLiteral("date, created_at, id"));
    records.categories = MoneySupport::allCategories(request);
    records.persons = RecordStore(request.database(), RecordTables::get(RecordTables::kPersons))
                          .select(request.userId());
    const logic::SummaryFacts facts = logic::collectSummaryFacts(period, records, today(), userZone());

    if (const auto config = aiEndpoint(request)) {
        return askThen(request, *config, logic::summarySystemPrompt(), logic::summaryUserPrompt(facts),
                       [facts](const std::optional<QString> &content) {
                           if (content) {
                               // An unreadable reply is treated like a failed call: control falls
                               // through to the composed text.
                               if (auto text = logic::readAiSummaryReply(*content))
                                   return Response::json(logic::summaryReply(facts, *text, "ai"));
                           }
                           return Response::json(logic::summaryReply(facts, logic::composeSummary(facts), "rule"));
                       });
    }
    return Response::json(logic::summaryReply(facts, logic::composeSummary(facts), "rule"));
}

// A missing or blank value gives `fallback`, which is not checked against the range. Otherwise the
// text must be a whole number from `min` to `max`, both included: for a month " 3 " gives 3, while
// "3.5" and "13" are refused with `detail`.
int queryNumber(const Request &request, const QString &key, int fallback, int min, int max, const QString &detail)
{
    const QString text = request.queryValue(key).trimmed();
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max)
        throw HttpError(400, detail);
    return value;
}

Response dailySummary(Request &request)
{
    const QDate day = queryDate(request, QStringLiteral("date"), QStringLiteral("日期")).value_or(today());
    return review(request, logic::dailyPeriod(day));
}

Response monthlyAnalysis(Request &request)
{
    // Read once, so the default year and month come from the same day even if midnight passes in
    // between.
    const QDate now = today();
    const int year = queryNumber(request, QStringLiteral("year"), now.year(), 1900, 2200,
                                 QStringLiteral("年份不正确"));
    // Each default stands alone: with only year=2023 sent in May, the review covers May 2023.
    const int month = queryNumber(request, QStringLiteral("month"), now.month(), 1, 12,
                                  QStringLiteral("月份应为 1 到 12 的整数"));
    const auto period = logic::monthlyPeriod(year, month);
    if (!period)
        throw HttpError(400, QStringLiteral("月份应为 1 到 12 的整数"));
    return review(request, *period);
}

Response yearlyReport(Request &request)
{
    const int year = queryNumber(request, QStringLiteral("year"), today().year(), 1900, 2200,
                                 QStringLiteral("年份不正确"));
    const auto period = logic::yearlyPeriod(year);
    if (!period)
        throw HttpError(400, QStringLiteral("年份不正确"));
    return review(request, *period);
}

} // namespace

void addAiRoutes(Router &router)
{
    // Shared by the four routes. 16 KiB is ample for the one body read here: 500 characters take
    // at most 2000 bytes in UTF-8. The reviews take their parameters from the query.
    const RouteOptions ai{Access::User, 16 * 1024, {}, RateClass::Ai};
    router.post(QStringLiteral("/ai/parse-transaction"), parseTransaction, ai);
    router.post(QStringLiteral("/ai/daily-summary"), dailySummary, ai);
    router.post(QStringLiteral("/ai/monthly-analysis"), monthlyAnalysis, ai);
    router.post(QStringLiteral("/ai/yearly-report"), yearlyReport, ai);
}

} // namespace srv::Routes
