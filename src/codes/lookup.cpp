/*
 * Suggests a product name for a barcode by sending one HTTP request and reading the JSON answer.
 * lookup_url checks the code and host, fetch downloads within time and size limits, and
 * lookup_name turns the body into text; a failure at any of these steps yields no name.
 * lookup_barcode does this on the calling thread, while NameLookup does it on a worker that
 * reports through a shared State. The threads are kept in g_running, which outlasts the NameLookup
 * objects, so that they can be stopped and freed later.
 */
#include "codes/lookup.h"

#include "data/db.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <utility>
#include <vector>

namespace rf {

namespace {

constexpr int READ_TIMEOUT_MS = 4000; // connecting, and every wait for more bytes
// A server that dribbles a byte every few seconds would never trip the read time-out.
constexpr int TOTAL_TIMEOUT_MS = 12000;
// A real answer holds four short fields; anything this large is not one.
constexpr qint64 MAX_BODY = 256 * 1024;

// Accepts ASCII digits only, so the code can go into the URL path unescaped. The check digit is
// not verified.
bool is_barcode(const QString& c) {
    if (c.size() != 8 && c.size() != 12 && c.size() != 13 && c.size() != 14) return false;
    for (QChar ch : c)
        if (ch < u'0' || ch > u'9') return false;
    return true;
}

// A member that must be text when present; null counts as absent.
std::optional<QString> text_member(const QJsonObject& o, const QString& k) {
    // Absent gives an empty string, whereas a wrong type gives nullopt, on which lookup_name
    // rejects the whole answer.
    const QJsonValue v = o.value(k);
    if (v.isUndefined() || v.isNull()) return QString();
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

std::optional<QByteArray> fetch(const QUrl& url, const std::atomic<bool>* stop) {
    QNetworkAccessManager nam;
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Rafoun-POS/1.0"));
    req.setTransferTimeout(READ_TIMEOUT_MS);
    QNetworkReply* reply = nam.get(req);

    // A local event loop drives the request and both timers, so this works on a worker thread that
    // runs no loop of its own.
    QEventLoop loop;
    bool too_big = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Checked when headers arrive and again with the data: a declared length stops a large body
    // early, and the buffered size covers answers that declare none. Aborting emits finished,
    // which ends the loop.
    const auto check_size = [&] {
        const QVariant len = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply->bytesAvailable() > MAX_BODY || (len.isValid() && len.toLongLong() > MAX_BODY)) {
            too_big = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, check_size);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, check_size);
    QTimer total;
    total.setSingleShot(true);
    QObject::connect(&total, &QTimer::timeout, reply, &QNetworkReply::abort);
    total.start(TOTAL_TIMEOUT_MS);
    QTimer poll; // notices a stop asked by the interface thread
    if (stop) {
        QObject::connect(&poll, &QTimer::timeout, reply, [&] {
            if (stop->load()) reply->abort();
        });
        poll.start(50);
    }
    // Had the reply already finished, its signal would be past and the loop would never be told to
    // quit.
    if (!reply->isFinished()) loop.exec();

    std::optional<QByteArray> body;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!too_big && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        body = reply->readAll();
        if (body->size() > MAX_BODY) body.reset();
    }
    // Deleted before `nam`, which owns it, goes out of scope.
    delete reply;
    return body;
}

std::optional<QString> run_lookup(const QUrl& url, const std::atomic<bool>* stop) {
    const auto body = fetch(url, stop);
    return body ? lookup_name(*body) : std::nullopt;
}

} // namespace

QString off_host() {
    // qr, not get(): reading must not commit a transaction a caller may have open.
    const QString v =
        one(qr(QStringLiteral("select v from settings where k = 'off_host'"))).to_text().trimmed();
    return v.isEmpty() ? OFF_HOST : v;
}

std::optional<QUrl> lookup_url(const QString& code, const QString& host) {
    const QString c = code.trimmed();
    if (!is_barcode(c)) return std::nullopt;
    const QString h = host.trimmed();
    QUrl url(h.contains(QLatin1String("://")) ? h : QStringLiteral("https://") + h,
             QUrl::StrictMode);
    // Only scheme, host, port and an empty or root path may remain, since the path and query are
    // set below.
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") ||
        url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() ||
        (url.path() != u"" && url.path() != u"/"))
        return std::nullopt;
    url.setPath(QStringLiteral("/api/v2/product/") + c + QStringLiteral(".json"));
    url.setQuery(QStringLiteral("fields=product_name,product_name_ar,brands,quantity"));
    return url;
}

std::optional<QString> lookup_name(const QByteArray& body) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (utf8.hasError()) return std::nullopt;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();

    const QJsonValue status = o.value(u"status");
    // The status must be the number 1; the string "1" is refused.
    if (!status.isDouble() || status.toDouble() != 1) return std::nullopt;
    const QJsonValue pv = o.value(u"product");
    // A missing or null product passes as an empty object and ends at the empty name below.
    if (!pv.isUndefined() && !pv.isNull() && !pv.isObject()) return std::nullopt;
    const QJsonObject p = pv.toObject();

    const auto ar = text_member(p, QStringLiteral("product_name_ar"));
    const auto en = text_member(p, QStringLiteral("product_name"));
    const auto brands = text_member(p, QStringLiteral("brands"));
    const auto qty = text_member(p, QStringLiteral("quantity"));
    if (!ar || !en || !brands || !qty) return std::nullopt;

    const QString name = (ar->isEmpty() ? *en : *ar).trimmed();
    if (name.isEmpty()) return std::nullopt;
    // Only the first of the comma-separated brands is used. "Fresh milk" with brands "Farm,Dairy"
    // and quantity "1 L" gives "Fresh milk Farm 1 L", while "Farm milk" gives "Farm milk 1 L".
    const QString brand = brands->section(u',', 0, 0).trimmed();
    QStringList parts{name};
    if (!brand.isEmpty() && !name.toLower().contains(brand.toLower())) parts << brand;
    if (!qty->trimmed().isEmpty()) parts << qty->trimmed();
    return parts.join(u' ');
}

std::optional<QString> lookup_barcode(const QString& code, const QString& host) {
    const auto url = lookup_url(code, host);
    if (!url) return std::nullopt;
    try {
        return run_lookup(*url, nullptr);
    } catch (...) {
        return std::nullopt; // no suggestion is all a failure may cost
    }
}

// Shared by the worker and the poller; the worker writes `name` once and then raises `ready`.
struct NameLookup::State {
    std::atomic<bool> ready{false};
    std::atomic<bool> stop{false};
    std::optional<QString> name;
};

namespace {

// Holds its own reference to the state, so a worker can still be told to stop after its NameLookup
// is gone.
struct Running {
    QThread* thread;
    std::shared_ptr<NameLookup::State> state;
};
// Touched on the interface thread only.
std::vector<Running> g_running;

// Frees the threads that have ended. It runs before each new worker starts, which keeps the list
// from growing.
void prune() {
    std::erase_if(g_running, [](const Running& r) {
        if (!r.thread->isFinished()) return false;
        delete r.thread;
        return true;
    });
}

} // namespace

void stop_lookups() {
    // Every flag is raised before the first wait, so the workers wind down together rather than
    // one after another.
    for (const Running& r : g_running)
        r.state->stop = true;
    for (const Running& r : g_running)
        if (r.thread->wait(5000)) delete r.thread; // one still stuck is left rather than crash
    g_running.clear();
}

// The setting is read here, on the calling thread, so the worker never touches the database.
NameLookup::NameLookup(const QString& code) : NameLookup(code, off_host()) {}

NameLookup::NameLookup(const QString& code, const QString& host) : s_(std::make_shared<State>()) {
    const auto url = lookup_url(code, host);
    if (!url) {
        // With nothing to send, the lookup is ready at once without a name and no thread is
        // started.
        s_->ready.store(true, std::memory_order_release);
        return;
    }
    static bool hooked = false;
    if (!hooked) {
        qAddPostRoutine(stop_lookups);
        hooked = true;
    }
    prune();
    // The worker captures copies of the state pointer and the URL, not `this`, so the NameLookup
    // may be destroyed while it runs.
    QThread* t = QThread::create([s = s_, u = *url] {
        try {
            s->name = run_lookup(u, &s->stop);
        } catch (...) {
            s->name.reset();
        }
        // Must come after the last write to `name`: this release pairs with the acquire in
        // ready(), which makes the plain field visible to the poller. It is reached after an
        // exception too, so polling always ends.
        s->ready.store(true, std::memory_order_release);
    });
    g_running.push_back({t, s_});
    t->start();
}

NameLookup::~NameLookup() = default;

bool NameLookup::ready() const {
    return s_->ready.load(std::memory_order_acquire);
}

std::optional<QString> NameLookup::name() const {
    // `name` may be read only once ready() has returned true; before that the worker may be
    // writing it.
    if (!ready()) return std::nullopt;
    return s_->name;
}

} // namespace rf
