/*
 * Hands the token source to ServiceClient and, in debug builds, asserts a database.
 */
#include "services/feature_service.h"

#include <QtGlobal>

FeatureService::FeatureService(LocalDatabase *database, TokenSource *tokens)
    : ServiceClient(tokens)
    , m_db(database)
{
    Q_ASSERT_X(database, "FeatureService", "a feature service needs a local database");
}
