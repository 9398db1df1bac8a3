#pragma once

#include <QString>

#include <optional>

class PreferencesStore;

// The guide's progress per user in the preferences store:
//   "onboarding_identity_" + uid   text     the identity chosen in the guide
//                                           centre, or "generic"
//   "onboarding_step_" + uid       integer  the step reached in the user's
//                                           scenario (default 0)
//   "onboarding_done_" + uid       boolean  the scenario was finished with
//                                           "下次不再提示" on (default false)
// Stateless: each call goes to the store (the platform's when none is
// given). Without a user id nothing is read or written: reads give their
// defaults and writes return false. A store that refuses a write makes the
// write return false; reads of a value of another kind give the default.
class OnboardingService {
public:
    explicit OnboardingService(PreferencesStore *store = nullptr)
        : m_store(store)
    {
    }

    static QString identityKey(const QString &uid) { return QStringLiteral("onboarding_identity_") + uid; }
    static QString stepKey(const QString &uid) { return QStringLiteral("onboarding_step_") + uid; }
    static QString doneKey(const QString &uid) { return QStringLiteral("onboarding_done_") + uid; }

    std::optional<QString> identity(const QString &uid) const;
    bool setIdentity(const QString &uid, const QString &identity) const;
    int step(const QString &uid) const;
    bool setStep(const QString &uid, int index) const;
    bool isDone(const QString &uid) const;
    bool setDone(const QString &uid, bool done) const;

private:
    PreferencesStore *store() const;

    PreferencesStore *m_store;
};
