// The rule-based reader of a bookkeeping line ("昨天午饭 35 元 微信"),
// with a few categories, persons and accounts to match against.

#include "logic/transaction_parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 2000)
        return 0;
    static const logic::ParseContext context = [] {
        logic::ParseContext c;
        c.today = QDate(2025, 3, 14);
        c.categories = logic::Json::array({logic::Json{{"id", "c1"}, {"name", "餐饮"}, {"type", "expense"}},
                                    logic::Json{{"id", "c2"}, {"name", "工资"}, {"type", "income"}}});
        c.persons = logic::Json::array({logic::Json{{"id", "p1"}, {"name", "张三"}}});
        c.accounts = logic::Json::array({logic::Json{{"id", "a1"}, {"name", "微信"}}});
        return c;
    }();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const logic::Json result = logic::parseTransactionText(text, context);
    (void)result.dump(-1, ' ', false, logic::Json::error_handler_t::replace);
    return 0;
}
