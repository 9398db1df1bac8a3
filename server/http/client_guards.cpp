/*
 * Decides which client a request counts against and enforces the limits on connections, request
 * rates and daily uses. clientKey reduces an address to the text that can serve as the client key
 * of the counters. Each of the three classes guards its tables with its own mutex, since worker
 * threads share them. Idle entries are dropped so the tables do not keep every client ever seen.
 */
#include "http/client_guards.h"

#include <QDateTime>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace srv {

namespace {

QString addressKey(const QHostAddress &address)
{
    // An IPv4-mapped IPv6 address also converts, so a client gets the same key on IPv4 and
    // dual-stack sockets.
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    // Clears the lower 64 bits, leaving the network part.
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

} // namespace

bool isTrustedProxy(const QHostAddress &peer, const QList<QHostAddress> &trustedProxies)
{
    for (const QHostAddress &proxy : trustedProxies) {
        if (proxy.isEqual(peer, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

QString clientKey(const QHostAddress &peer, const QByteArray &forwardedFor,
                  const QList<QHostAddress> &trustedProxies)
{
    // The header is ignored unless the peer is a listed proxy, as any client can send one.
    if (!forwardedFor.isEmpty() && isTrustedProxy(peer, trustedProxies)) {
        // Each proxy appends the address it saw; read from the right and
        // stop at the first one that is not one of ours.
        const QList<QByteArray> hops = forwardedFor.split(',');
        for (auto it = hops.crbegin(); it != hops.crend(); ++it) {
            const QHostAddress hop(QString::fromLatin1(it->trimmed()));
            // An unreadable entry ends the search, and the peer's own address is used; entries
            // further left are not considered.
            if (hop.isNull())
                break;
            if (!isTrustedProxy(hop, trustedProxies))
                return addressKey(hop);
        }
    }
    return addressKey(peer);
}

bool ConnectionCounter::open(const QString &peer, bool exempt)
{
    QMutexLocker lock(&_mutex);
    if (_total >= _maxTotal)
        return false;
    if (!exempt) {
        int &count = _perPeer[peer];
        if (count >= _maxPerPeer) {
            // With a cap of 0 the lookup above has just created an entry, which is removed again.
            if (count == 0)
                _perPeer.remove(peer);
            return false;
        }
        ++count;
    }
    ++_total;
    return true;
}

// Call once for each open that returned true, with the same peer and exempt values, or the counts
// drift.
void ConnectionCounter::close(const QString &peer, bool exempt)
{
    QMutexLocker lock(&_mutex);
    --_total;
    if (exempt)
        return;
    auto it = _perPeer.find(peer);
    if (it != _perPeer.end() && --it.value() <= 0)
        _perPeer.erase(it);
}

RateLimiter::Bucket RateLimiter::bucketOf(RateClass rateClass)
{
    switch (rateClass) {
    case RateClass::General: return {600, 30};            // bursts of 600, 30 a second
    case RateClass::SignIn: return {20, 10.0 / 60};       // 20, then 10 a minute
    case RateClass::SmsSend: return {5, 5.0 / 3600};      // 5, then 5 an hour
    case RateClass::Feedback: return {10, 10.0 / 3600};   // 10, then 10 an hour
    case RateClass::Ai: return {20, 20.0 / 60};           // 20, then 20 a minute
    }
    return {600, 30};
}

bool RateLimiter::takeOne(RateClass rateClass, const QString &client, qint64 nowMs, int *retryAfter)
{
    const Bucket bucket = bucketOf(rateClass);
    const double capacity = bucket.capacity * _scale;
    const double perSecond = bucket.perSecond * _scale;
    // The class number leads the key, so each class has its own bucket per client; prune reads it
    // back from there.
    const QString key = QString::number(int(rateClass)) + u'|' + client;
    auto it = _buckets.find(key);
    // A new client starts with a full bucket.
    if (it == _buckets.end())
        it = _buckets.insert(key, State{capacity, nowMs});
    State &state = it.value();
    // Refills for the time passed, up to the capacity. An empty SignIn bucket at scale 1 gains 2
    // tokens in 12 s.
    state.tokens = std::min(capacity, state.tokens + double(nowMs - state.lastMs) / 1000.0 * perSecond);
    state.lastMs = nowMs;
    if (state.tokens >= 1.0) {
        state.tokens -= 1.0;
        return true;
    }
    // Time until one whole token, rounded up: with 0.4 tokens in SignIn, 0.6 / (10 / 60) = 3.6, so
    // 4 s.
    if (retryAfter)
        *retryAfter = std::max(1, int(std::ceil((1.0 - state.tokens) / perSecond)));
    return false;
}

bool RateLimiter::take(RateClass rateClass, const QString &client, int *retryAfter)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QMutexLocker lock(&_mutex);
    prune(now);
    // The class bucket is asked first, so a request refused there costs no general token.
    if (rateClass != RateClass::General && !takeOne(rateClass, client, now, retryAfter))
        return false;
    return takeOne(RateClass::General, client, now, retryAfter);
}

void RateLimiter::prune(qint64 nowMs)
{
    // Full buckets carry no information; drop them now and then so the
    // table stays as small as the set of recently active clients.
    if (nowMs - _lastPruneMs < 60 * 1000 && _buckets.size() < 100000)
        return;
    // Reached once a minute, or on every call while the table holds 100000 entries or more.
    _lastPruneMs = nowMs;
    for (auto it = _buckets.begin(); it != _buckets.end();) {
        const RateClass rateClass = RateClass(it.key().section(u'|', 0, 0).toInt());
        const Bucket bucket = bucketOf(rateClass);
        const double refilled = it->tokens + double(nowMs - it->lastMs) / 1000.0 * bucket.perSecond * _scale;
        // A bucket that would be full by now equals a newly made one, so erasing it changes no
        // client's budget.
        if (refilled >= bucket.capacity * _scale)
            it = _buckets.erase(it);
        else
            ++it;
    }
}

bool DailyQuota::take(const QString &key, int limit)
{
    const qint64 day = QDateTime::currentSecsSinceEpoch() / 86400;
    QMutexLocker lock(&_mutex);
    // The first use on a new UTC day clears the counts of all keys at once.
    if (day != _day) {
        _day = day;
        _used.clear();
    }
    int &used = _used[key];
    // A limit of 0 or less refuses every use.
    if (used >= limit)
        return false;
    ++used;
    return true;
}

} // namespace srv
