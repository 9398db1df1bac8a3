#pragma once

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace srv {

// The address a request counts against: the TCP peer, or, when the peer is
// one of the trusted reverse proxies, the client the proxy names as the
// last X-Forwarded-For entry that is not itself a trusted proxy. IPv6
// clients count per /64 network (one subscriber's whole range).
QString clientKey(const QHostAddress &peer, const QByteArray &forwardedFor,
                  const QList<QHostAddress> &trustedProxies);
bool isTrustedProxy(const QHostAddress &peer, const QList<QHostAddress> &trustedProxies);

// Open connections in total and per client address, shared by every
// worker thread.
class ConnectionCounter
{
public:
    ConnectionCounter(int maxTotal, int maxPerPeer) : _maxTotal(maxTotal), _maxPerPeer(maxPerPeer) {}

    // Counts a new connection; false (nothing counted) when a cap is
    // reached. `exempt` peers (trusted proxies) only count towards the total.
    bool open(const QString &peer, bool exempt);
    void close(const QString &peer, bool exempt);

private:
    QMutex _mutex;
    int _maxTotal;
    int _maxPerPeer;
    int _total = 0;
    QHash<QString, int> _perPeer;
};

// What a request costs against its client's budget.
enum class RateClass {
    General,    // every request
    SignIn,     // password login, registration, SMS login
    SmsSend,    // sending a code
    Feedback,
    Ai,
};

// Token buckets per client and class, shared by every worker thread. Every
// request takes one token from the client's general bucket and, for the
// classes above, one from that class's bucket.
class RateLimiter
{
public:
    explicit RateLimiter(double scale = 1.0) : _scale(scale) {}

    // True when the request may run; otherwise `retryAfter` is set to the
    // seconds until a token is back.
    bool take(RateClass rateClass, const QString &client, int *retryAfter);

    struct Bucket
    {
        double capacity;
        double perSecond;
    };
    static Bucket bucketOf(RateClass rateClass);

private:
    struct State
    {
        double tokens;
        qint64 lastMs;
    };
    bool takeOne(RateClass rateClass, const QString &client, qint64 nowMs, int *retryAfter);
    void prune(qint64 nowMs);

    QMutex _mutex;
    double _scale;
    QHash<QString, State> _buckets;
    qint64 _lastPruneMs = 0;
};

// A number of uses per key and UTC day (the AI answers of a user), shared
// by every worker thread of this process.
class DailyQuota
{
public:
    // Counts one use; false (nothing counted) when `limit` are used today.
    bool take(const QString &key, int limit);

private:
    QMutex _mutex;
    qint64 _day = 0;
    QHash<QString, int> _used;
};

} // namespace srv
