#pragma once

#include "services/service_client.h"

class LocalDatabase;

// The base of the feature services (persons, tasks, money): a service
// client (base address, account, send()) over the local database that
// mirrors the records for offline use. The database and the token source
// outlive the service (the application context owns all three).
class FeatureService : public ServiceClient {
public:
    explicit FeatureService(LocalDatabase *database, TokenSource *tokens = nullptr);

    LocalDatabase &database() const { return *m_db; }

protected:
    LocalDatabase *m_db;
};
