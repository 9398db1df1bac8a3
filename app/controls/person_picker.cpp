/*
 * Runs the person picker as a coroutine that ends with the user's choice. Both entry points make
 * sure persons are loaded, fill in the sheet's options and await openSheet(), which ties the
 * sheet's finished signal to the overlay's result. An invalid QVariant means no choice was made
 * and becomes nullopt.
 */
#include "controls/person_picker.h"

#include "controls/modal_overlay.h"
#include "controls/person_picker_sheet.h"
#include "providers/person_provider.h"
#include "context/app_context.h"

#include <QPointer>

namespace {

// Skips loading when persons are already held or there is no token. The references stay valid
// across the await because the callers await this task while their account lives in their own
// frame.
QCoro::Task<void> ensureLoaded(PersonProvider &provider, const AppContext::Account &account)
{
    if (provider.heldPersons().isEmpty() && account.token)
        co_await provider.loadPersons(account.userId, false);
}

QCoro::Task<QVariant> openSheet(PersonProvider *provider, QPointer<QWidget> context, PersonPickerSheet::Options options)
{
    // The calling widget may have been destroyed while persons were loading; this then counts as
    // no choice.
    if (!context)
        co_return QVariant();
    options.persons = provider->heldPersons();
    // Lets the sheet hand persons found by the service to the provider without knowing the
    // provider.
    options.upsertPersons = [provider](const std::vector<Json> &persons) { provider->upsertPersons(persons); };
    ModalOverlay *overlay = ModalOverlay::open(
        context, [&] { return new PersonPickerSheet(std::move(options)); }, ModalOverlay::Placement::Sheet);
    auto *sheet = qobject_cast<PersonPickerSheet *>(overlay->content());
    if (!sheet) {
        const QVariant none = co_await overlay->result(); // it failed to build: the overlay shows why
        co_return none;
    }
    QObject::connect(sheet, &PersonPickerSheet::finished, overlay, [overlay](const QVariant &result) {
        overlay->finish(result);
    });
    sheet->searchField()->setFocus();
    const QVariant result = co_await overlay->result();
    co_return result;
}

} // namespace

namespace PersonPicker {

QCoro::Task<std::optional<QStringList>> pickMulti(AppContext &app, QWidget *context, QStringList selectedIds,
                                                  QString title)
{
    // Taken before the first await, since the raw pointer could dangle after it.
    QPointer<QWidget> guard(context);
    const AppContext::Account account = app.account();
    co_await ensureLoaded(app.persons(), account);
    PersonPickerSheet::Options options;
    if (account.token)
        options.search = &app.personService();
    options.selectedIds = selectedIds;
    options.multi = true;
    options.title = title;
    options.allowNone = false;
    QCoro::Task<QVariant> sheet = openSheet(&app.persons(), guard, std::move(options));
    const QVariant result = co_await std::move(sheet);
    // Confirming with nothing selected gives a valid, empty list, so it stays distinct from a
    // dismissal.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toStringList();
}

QCoro::Task<std::optional<QString>> pickSingle(AppContext &app, QWidget *context, QString selectedId)
{
    QPointer<QWidget> guard(context);
    const AppContext::Account account = app.account();
    co_await ensureLoaded(app.persons(), account);
    PersonPickerSheet::Options options;
    // Without a token the sheet gets no service from here and filters only the persons already
    // held.
    if (account.token)
        options.search = &app.personService();
    if (!selectedId.isEmpty())
        options.selectedIds = {selectedId};
    options.multi = false;
    options.title = QStringLiteral("关联联系人（可选）");
    options.allowNone = true;
    QCoro::Task<QVariant> sheet = openSheet(&app.persons(), guard, std::move(options));
    const QVariant result = co_await std::move(sheet);
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

} // namespace PersonPicker
