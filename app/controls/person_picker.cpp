#include "controls/person_picker.h"

#include "config/app_providers.h"
#include "controls/modal_overlay.h"
#include "controls/person_picker_sheet.h"
#include "providers/person_provider.h"
#include "screens/people/people_services.h"

#include <QPointer>

namespace {

QCoro::Task<void> ensureLoaded(const PeopleServices::Account &account)
{
    PersonProvider &provider = AppProviders::persons();
    if (provider.heldPersons().isEmpty() && account.token)
        co_await provider.loadPersons(account.token, account.userId, false);
}

QCoro::Task<QVariant> openSheet(QPointer<QWidget> context, PersonPickerSheet::Options options)
{
    if (!context)
        co_return QVariant();
    PersonProvider *provider = &AppProviders::persons();
    options.persons = provider->heldPersons();
    options.upsertPersons = [provider](const std::vector<Json> &persons) { provider->upsertPersons(persons); };
    auto *sheet = new PersonPickerSheet(std::move(options));
    ModalOverlay *overlay = ModalOverlay::open(context, sheet, ModalOverlay::Placement::Sheet);
    QObject::connect(sheet, &PersonPickerSheet::finished, overlay, [overlay](const QVariant &result) {
        overlay->finish(result);
    });
    sheet->searchField()->setFocus();
    const QVariant result = co_await overlay->result();
    co_return result;
}

} // namespace

namespace PersonPicker {

QCoro::Task<std::optional<QStringList>> pickMulti(QWidget *context, QStringList selectedIds, QString title)
{
    QPointer<QWidget> guard(context);
    const PeopleServices::Account account = PeopleServices::account();
    co_await ensureLoaded(account);
    PersonPickerSheet::Options options;
    options.selectedIds = selectedIds;
    options.multi = true;
    options.title = title;
    options.token = account.token;
    options.allowNone = false;
    QCoro::Task<QVariant> sheet = openSheet(guard, std::move(options));
    const QVariant result = co_await std::move(sheet);
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toStringList();
}

QCoro::Task<std::optional<QString>> pickSingle(QWidget *context, QString selectedId)
{
    QPointer<QWidget> guard(context);
    const PeopleServices::Account account = PeopleServices::account();
    co_await ensureLoaded(account);
    PersonPickerSheet::Options options;
    if (!selectedId.isEmpty())
        options.selectedIds = {selectedId};
    options.multi = false;
    options.title = QStringLiteral("关联联系人（可选）");
    options.token = account.token;
    options.allowNone = true;
    QCoro::Task<QVariant> sheet = openSheet(guard, std::move(options));
    const QVariant result = co_await std::move(sheet);
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

} // namespace PersonPicker
