#pragma once

#include "platform/contacts_store.h"
#include "platform/preferences_store.h"

#include <QString>

#include <functional>
#include <memory>

// The address book is a vCard file (.vcf) the user exported from their
// contacts program and chose once; the choice is remembered in the
// preferences under "contacts_vcard_file".
//
// Permission: granted while a readable file is chosen; asking opens the file
// choice; cancelling it denies (for this run, until the next ask); a chosen
// file that has since disappeared counts as not chosen. Opening the
// settings opens the choice again, keeping the old file when cancelled.
class VcardContactsStore : public ContactsStore {
public:
    // Gives the chosen file's path, or an empty text on cancel.
    using Chooser = std::function<QCoro::Task<QString>()>;
    static constexpr const char *kFileKey = "contacts_vcard_file";

    explicit VcardContactsStore(std::shared_ptr<PreferencesStore> preferences, Chooser chooser = {});

    ContactsPermission permissionStatus() const override;
    QCoro::Task<ContactsPermission> requestPermission() override;
    QCoro::Task<QList<Contact>> readAll() override;
    QCoro::Task<bool> openSettings() override;

private:
    // The remembered file when it can still be read, else an empty text.
    QString chosenFile() const;
    QCoro::Task<ContactsPermission> choose();

    std::shared_ptr<PreferencesStore> m_preferences;
    Chooser m_chooser;
    QString m_chosen;
    bool m_refused = false;
};
