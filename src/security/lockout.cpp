// The wrong-entry lockout, kept in the setting login_guard so that a restart does not clear it.
#include "data/settings.h"
#include "security/passwords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <map>

namespace rf {

namespace {

const QString GUARD = QStringLiteral("login_guard");
constexpr int LOCK_MAX = 3600; // the longest lock, in seconds

struct Entry {
    qint64 fails = 0;
    double until = 0; // seconds since 1970; 0 while never locked
};
using Guard = std::map<QString, Entry>;

double now() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// An absent or unreadable record is an empty one; it is rewritten at the next failure.
Guard read_guard() {
    Guard g;
    const std::optional<QString> v = get(GUARD);
    if (!v) return g;
    const QJsonDocument doc = QJsonDocument::fromJson(v->toUtf8());
    if (!doc.isObject()) return g;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QJsonArray a = it.value().toArray();
        Entry e;
        if (a.size() >= 2 && a[0].isDouble() && a[1].isDouble() && std::isfinite(a[1].toDouble())) {
            e.fails = std::max<qint64>(0, qint64(a[0].toDouble()));
            e.until = a[1].toDouble();
        }
        g[it.key()] = e;
    }
    return g;
}

// Member names are written with \u escapes, so the value stays ASCII whatever the names.
QString json_name(const QString& s) {
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += u'\\';
            out += c;
        } else if (u < 0x20 || u > 0x7e) {
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + u'"';
}

QString json_num(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, r.ptr - buf);
}

void write_guard(const Guard& g) {
    QStringList members;
    for (const auto& [k, e] : g)
        members << json_name(k) + QStringLiteral(": [") + QString::number(e.fails) +
                       QStringLiteral(", ") + json_num(e.until) + u']';
    put(GUARD, u'{' + members.join(QStringLiteral(", ")) + u'}');
}

} // namespace

int lock_left(const QString& key) {
    const Guard g = read_guard();
    const auto it = g.find(key);
    if (it == g.end()) return 0;
    // A lock taken while the clock ran ahead would otherwise last the clock's error on top of
    // the lock once the clock is put right; no lock is ever longer than the longest step.
    const double left = std::min(it->second.until - now(), double(LOCK_MAX));
    if (left <= 0) return 0;
    // Whole seconds still to wait, not counting the one under way: a lock read in the same
    // clock tick it began in has 299 of its 300 seconds left, never all 300.
    return int(std::ceil(left)) - 1;
}

int lock_fail(const QString& key) {
    Guard g = read_guard();
    Entry& e = g[key];
    e.fails += 1;
    if (e.fails % LOCK_FAILS == 0) {
        // doubling with every round of failures, never above an hour
        const qint64 step = e.fails / LOCK_FAILS - 1;
        e.until = now() + (step >= 4 ? LOCK_MAX : LOCK_FIRST_SECONDS << step);
    }
    write_guard(g);
    return int(std::min<qint64>(e.fails, INT_MAX));
}

void lock_clear(const QString& key) {
    Guard g = read_guard();
    if (g.erase(key)) write_guard(g);
}

QString cashier_lock_key(const QString& name) {
    return QStringLiteral("cashier:") + name.trimmed();
}

int fail_step(int failures) {
    return (failures - 1) % LOCK_FAILS + 1;
}

QString lockout_message(int left) {
    return QStringLiteral("محاولات خاطئة كثيرة. جرّب بعد %1 دقيقة.").arg(left / 60 + 1);
}

} // namespace rf
