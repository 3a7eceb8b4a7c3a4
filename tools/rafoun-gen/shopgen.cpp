/*
 * Fills an empty shop with made-up settings, products and parties, then plays random daily work on
 * it through the ledger, payment and till calls. load_catalogue reads the stored products,
 * barcodes and parties back into memory, and Activity draws from that copy, so it has to run after
 * the shop is filled and before Activity is built. Each operation first sets the role in the
 * global session, then builds its input from random draws and queries, and posts it. Ids of saved
 * records go into short queues, from which returns, voids and payment corrections choose their
 * targets. One Rng feeds all choices, so an added or removed draw changes everything after it.
 */
#include "ledger/labels.h"
#include "shopgen.h"

#include "codes/codes.h"
#include "data/db.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/cart.h"
#include "ledger/journal.h"
#include "ledger/money.h"
#include "ledger/posting.h"
#include "ledger/returns.h"
#include "ledger/voids.h"
#include "parties/payments.h"
#include "security/passwords.h"
#include "till/day_close.h"
#include "till/expenses.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

namespace rf::gen {

// ---- numbers -----------------------------------------------------------------------------

namespace {

// Advances x by a fixed odd step and returns a scrambled copy of it. The caller's variable
// changes, so repeated calls on one seed give different words.
std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// k must lie in 1 to 63: with 0 the right shift would be by 64 bits, which is undefined for a
// 64-bit value.
std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

} // namespace

// Spreads one seed over the four state words. The generator would return only zeros from an
// all-zero state; the four words here are distinct, so even seed 0 starts it properly.
Rng::Rng(std::uint64_t seed) {
    for (auto& s : s_)
        s = splitmix(seed);
}

// The result is taken from s_[1] before the state moves on, and t must be saved before s_[1] is
// overwritten. The xor steps read each other's results, so reordering them gives another sequence
// and another shop for the same seed.
std::uint64_t Rng::next() { // xoshiro256**
    const std::uint64_t r = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return r;
}

// Zero or a negative n gives 0 without using a draw. The two pick overloads index with this
// result, so they need a list that is not empty.
int Rng::below(int n) {
    return n <= 0 ? 0 : int(next() % std::uint64_t(n));
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2 to the power -53.
// The largest result is just under 1, which sale relies on when it takes log(1 - unit()).
double Rng::unit() {
    return double(next() >> 11) * 0x1.0p-53;
}

double Rng::range(double lo, double hi) {
    return lo + (hi - lo) * unit();
}

// ---- the catalogue -------------------------------------------------------------------------

namespace {

// add_products combines this list with BRANDS and SIZES by index: 30 goods, 12 brands and 8 sizes
// give 2880 names. Changing the length of a list changes the names and draws that a seed produces.
const QStringList GOODS = {
    QStringLiteral("أرز"),         QStringLiteral("سكر"),          QStringLiteral("زيت عباد الشمس"),
    QStringLiteral("شاي"),         QStringLiteral("بسكويت"),       QStringLiteral("صابون"),
    QStringLiteral("عصير مانجو"),  QStringLiteral("جبنة بيضاء"),   QStringLiteral("لبن كامل الدسم"),
    QStringLiteral("مكرونة"),      QStringLiteral("عدس"),          QStringLiteral("فول مدمس"),
    QStringLiteral("تونة"),        QStringLiteral("شيبسي"),        QStringLiteral("مياه معدنية"),
    QStringLiteral("قهوة"),        QStringLiteral("دقيق"),         QStringLiteral("سمن"),
    QStringLiteral("مربى فراولة"), QStringLiteral("عسل نحل"),      QStringLiteral("شامبو"),
    QStringLiteral("معجون أسنان"), QStringLiteral("مناديل"),       QStringLiteral("كاتشب"),
    QStringLiteral("مسحوق غسيل"),  QStringLiteral("حلاوة طحينية"), QStringLiteral("زبادي"),
    QStringLiteral("بيض"),         QStringLiteral("شوكولاتة"),     QStringLiteral("كورن فليكس"),
};
const QStringList BRANDS = {
    QStringLiteral("الضحى"),   QStringLiteral("جهينة"),  QStringLiteral("المراعي"),
    QStringLiteral("كريستال"), QStringLiteral("الأمل"),  QStringLiteral("النخيل"),
    QStringLiteral("الريف"),   QStringLiteral("الوادي"), QStringLiteral("الشروق"),
    QStringLiteral("الفجر"),   QStringLiteral("الهدى"),  QStringLiteral("السلام"),
};
const QStringList SIZES = {
    QStringLiteral("1 كجم"),  QStringLiteral("500 جم"), QStringLiteral("250 جم"),
    QStringLiteral("1 لتر"),  QStringLiteral("330 مل"), QStringLiteral("2 لتر"),
    QStringLiteral("عبوة 6"), QStringLiteral("كبير"),
};
const QStringList CATS = {
    QStringLiteral("بقالة"),   QStringLiteral("ألبان"),  QStringLiteral("منظفات"),
    QStringLiteral("مشروبات"), QStringLiteral("حلويات"), QStringLiteral("عناية شخصية"),
};
const QStringList WEIGHED = {
    QStringLiteral("جبنة رومي"), QStringLiteral("لحم بقري"), QStringLiteral("فراخ"),
    QStringLiteral("طماطم"),     QStringLiteral("خيار"),     QStringLiteral("موز"),
    QStringLiteral("تفاح"),      QStringLiteral("بطاطس"),    QStringLiteral("لانشون"),
    QStringLiteral("زيتون"),     QStringLiteral("بسطرمة"),   QStringLiteral("مشمش مجفف"),
};
const QStringList FIRST = {
    QStringLiteral("أحمد"),    QStringLiteral("محمد"), QStringLiteral("محمود"),
    QStringLiteral("علي"),     QStringLiteral("حسن"),  QStringLiteral("فاطمة"),
    QStringLiteral("مريم"),    QStringLiteral("نور"),  QStringLiteral("خالد"),
    QStringLiteral("سامي"),    QStringLiteral("ياسر"), QStringLiteral("هبة"),
    QStringLiteral("إبراهيم"), QStringLiteral("رنا"),  QStringLiteral("طارق"),
    QStringLiteral("سلمى"),
};
const QStringList LAST = {
    QStringLiteral("عبد الله"), QStringLiteral("السيد"),  QStringLiteral("مصطفى"),
    QStringLiteral("الشريف"),   QStringLiteral("عثمان"),  QStringLiteral("فؤاد"),
    QStringLiteral("منصور"),    QStringLiteral("النجار"), QStringLiteral("حمدي"),
    QStringLiteral("الزين"),    QStringLiteral("رشاد"),   QStringLiteral("عوض"),
};
const QStringList CASHIERS = {
    QStringLiteral("منى"),  QStringLiteral("كريم"), QStringLiteral("سارة"),
    QStringLiteral("يوسف"), QStringLiteral("هدى"),  QStringLiteral("عمر"),
};

// A three-digit prefix and the serial padded to nine digits make the twelve digits that the check
// digit is computed from: prefix 622 and serial 1 give 622000000001 before it is added.
QString ean(const char* prefix, qint64 serial) {
    const QString d12 =
        QLatin1String(prefix) + QStringLiteral("%1").arg(serial, 9, 10, QLatin1Char('0'));
    return d12 + ean13_check(d12);
}

// Inside a transaction too, unlike put.
void set(const QString& k, const QString& v) {
    // Replaces an existing value for the key, so setting the same key twice leaves one row.
    qr(QStringLiteral("insert or replace into settings(k, v) values(?, ?)"), {k, v});
}

double cents(double v) {
    return round_to_digits(v, 2);
}

} // namespace

// n is held between 1 and the six names available: 0 still gives one cashier and 20 gives six.
QStringList cashier_names(int n) {
    return CASHIERS.mid(0, std::clamp(n, 1, int(CASHIERS.size())));
}

void shop_settings(Rng& rng, const QString& password, const QStringList& cashiers) {
    set(QStringLiteral("shop"), QStringLiteral("سوبر ماركت ") + rng.pick(BRANDS));
    set(QStringLiteral("pay_methods"),
        QString::fromUtf8(QJsonDocument(QJsonArray{CASH, QStringLiteral("بطاقة"),
                                                   QStringLiteral("محفظة إلكترونية")})
                              .toJson(QJsonDocument::Compact)));
    set(QStringLiteral("scale_on"), QStringLiteral("1"));
    set(QStringLiteral("float"), QStringLiteral("500"));
    // Without a password the function stops here, so neither the two role hashes nor any rows in
    // cashiers are written.
    if (password.isEmpty()) return;
    // The same hashes the login and the owner's approval check.
    set(QStringLiteral("pw"), hash_new_password(password));
    set(QStringLiteral("pw2"), hash_new_password(password));
    for (const QString& c : cashiers)
        qr(QStringLiteral("insert or replace into cashiers(name, pw) values(?, ?)"),
           {c, hash_new_password(password)});
}

void add_products(int n, Rng& rng, const std::function<void(int)>& tick) {
    // The number of different goods, brand and size combinations, 2880 with the present lists.
    const int combos = int(GOODS.size() * BRANDS.size() * SIZES.size());
    // Scale codes stay below the automatic numbers, which start at 1001.
    const int scale_every = 100;
    // Three separate counters, for scale codes, automatic numbers and extra barcodes. Each is
    // raised just before use, so the first codes are 1, 1001 and serial 1.
    int plu = 0, autonum = 1000;
    qint64 extra_serial = 0;
    const int batch = 2000;
    // The outer loop has no step of its own; the inner one advances k. With n = 4500 the batches
    // end at 2000, 4000 and 4500, and with n = 0 nothing is written and tick is not called.
    for (int k = 1; k <= n;) {
        Tx tx;
        for (int end = std::min(n, k + batch - 1); k <= end; ++k) {
            QString code, name, unit, cat;
            double buy = 0, qty = 0;
            // Hits k = 50, 150, 250 and so on, one product in a hundred. The limit keeps scale
            // codes within 1 to 999, the range load_catalogue recognises; once they are used up,
            // these positions become ordinary products.
            if (k % scale_every == scale_every / 2 && plu < 999) {
                code = QString::number(++plu);
                name = rng.pick(WEIGHED);
                // The first twelve scale products may draw the same name twice; from the
                // thirteenth on, the code is added to the name.
                if (plu > int(WEIGHED.size())) name += QStringLiteral(" صنف %1").arg(plu);
                unit = rng.chance(0.1) ? QStringLiteral("جرام") : QStringLiteral("كيلو");
                cat = QStringLiteral("وزن");
                buy = cents(rng.range(20, 400));
                // The price was drawn per kilo. Dividing by 10, rounding and dividing by 100 gives
                // a price per gram with two decimals: 235.40 a kilo becomes 24 / 100 = 0.24.
                if (unit == u"جرام") buy = std::round(buy / 10) / 100; // per gram
                qty = unit == u"جرام" ? std::round(rng.range(0, 20000)) : cents(rng.range(0, 40));
            } else {
                // One draw decides the kind of code: 60% get an EAN built from k, 28% the next
                // automatic number, and the remaining 12% a text code such as SKU-000042.
                const double r = rng.unit();
                code = r < 0.6    ? ean("622", k)
                       : r < 0.88 ? QString::number(++autonum)
                                  : QStringLiteral("SKU-%1").arg(k, 6, 10, QLatin1Char('0'));
                // 7919 shares no factor with 2880, so stepping by it scatters neighbouring
                // products while 2880 consecutive values of k meet each combination once. For k =
                // 1, c is 7919 - 2 * 2880 = 2159.
                const int c = (k * 7919) % combos;
                // Splits c into three indexes, like digits of a mixed-base number. 2159 gives
                // goods 2159 % 30 = 29, brand 71 % 12 = 11 and size 2159 / 360 = 5.
                name = GOODS[c % GOODS.size()] + u' ' + BRANDS[(c / GOODS.size()) % BRANDS.size()] +
                       u' ' + SIZES[c / (GOODS.size() * BRANDS.size())];
                // After the first 2880 products the combinations come round again, so a round
                // number is added to tell the names apart.
                if (k > combos) name += QStringLiteral(" م%1").arg(k / combos);
                unit = rng.chance(0.85)  ? QStringLiteral("قطعة")
                       : rng.chance(0.5) ? QStringLiteral("علبة")
                                         : QStringLiteral("كرتونة");
                cat = rng.pick(CATS);
                // Draws evenly on a logarithmic scale between 2 and 600, so a price from 2 to 20
                // is as likely as one from 20 to 200. An even draw would leave hardly any cheap
                // goods.
                buy = cents(std::exp(rng.range(std::log(2.0), std::log(600.0))));
                qty = rng.chance(0.08) ? 0 : double(rng.below(120));
            }
            // Adds 12 to 40 percent and rounds up to the next quarter, so rounding never eats into
            // the margin: 10.00 at a factor of 1.13 is 11.30 and sells at 11.50.
            const double sell = std::ceil(buy * rng.range(1.12, 1.4) * 4) / 4;
            const double minq = unit == u"جرام" ? 2000 : double(2 + rng.below(10));
            qr(QStringLiteral("insert into products(code, name, cat, unit, buy, sell, minq, qty, "
                              "lastbuy) values(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {code, name, cat, unit, buy, sell, minq, qty, buy});
            // The id must be read before the movement and barcode inserts below, which could
            // change the last inserted id.
            const qint64 id = db().last_id();
            // A product that starts with no stock gets no opening movement.
            if (qty != 0) move(id, QStringLiteral("open"), qty, {}, QStringLiteral("رصيد افتتاحي"));
            // One product in ten gets extra barcodes, and a quarter of those get two. Prefix 629
            // keeps them apart from the 622 product codes, and the shared serial keeps them apart
            // from each other.
            if (rng.chance(0.1))
                for (int j = 1 + (rng.chance(0.25) ? 1 : 0); j > 0; --j)
                    qr(QStringLiteral("insert into barcodes(code, prod) values(?, ?)"),
                       {ean("629", ++extra_serial), id});
        }
        // The inner loop leaves k one past the last product written, hence k - 1. tx is still in
        // scope here, so the callback runs before the batch's transaction object is destroyed.
        if (tick) tick(k - 1);
    }
}

void add_parties(int customers, int suppliers, Rng& rng) {
    Tx tx;
    // Names are drawn at random and may repeat. From index 192 on, the number of first and last
    // name pairs, the index is added to the name.
    for (int i = 0; i < customers; ++i)
        qr(QStringLiteral("insert into parties(kind, name, phone, note, bal) "
                          "values('c', ?, ?, '', 0)"),
           {rng.pick(FIRST) + u' ' + rng.pick(LAST) +
                (i >= FIRST.size() * LAST.size() ? QStringLiteral(" %1").arg(i) : QString()),
            QStringLiteral("01%1").arg(qint64(rng.next() % 1000000000ULL), 9, 10,
                                       QLatin1Char('0'))});
    // The running number makes each supplier name different even when the brand repeats. The
    // category drawn last is stored as the note.
    for (int i = 0; i < suppliers; ++i)
        qr(QStringLiteral("insert into parties(kind, name, phone, note, bal) "
                          "values('s', ?, ?, ?, 0)"),
           {QStringLiteral("شركة ") + rng.pick(BRANDS) + QStringLiteral(" للتوريدات ") +
                QString::number(i + 1),
            QStringLiteral("02%1").arg(qint64(rng.next() % 100000000ULL), 8, 10, QLatin1Char('0')),
            rng.pick(CATS)});
}

Catalogue load_catalogue(const QStringList& cashiers) {
    Catalogue c;
    // Maps a product id to its position in c.items, so that the barcode rows read next can be
    // attached without a search.
    QHash<qint64, size_t> at;
    // The fixed order matters here and in the queries below: later random picks work by position,
    // so another row order would give another history for the same seed.
    for (const Row& r : q(QStringLiteral("select id, code, unit from products order by id"))) {
        Item it;
        it.id = r[0].to_int();
        it.code = r[1].to_text();
        const QString unit = r[2].to_text();
        bool digits = false;
        const int n = it.code.toInt(&digits);
        // A product counts as sold by scale only when its code is a number from 1 to 999 and its
        // unit is the kilo or the gram. Code 1001, or code 50 sold by the piece, keeps plu 0 and
        // is scanned by its plain code.
        if (digits && n > 0 && n < 1000 && (unit == u"كيلو" || unit == u"جرام")) it.plu = n;
        at[it.id] = c.items.size();
        c.items.push_back(it);
    }
    for (const Row& r : q(QStringLiteral("select code, prod from barcodes order by code"))) {
        // Barcodes whose product was not loaded are passed over.
        const auto f = at.find(r[1].to_int());
        if (f != at.end()) c.items[*f].extra << r[0].to_text();
    }
    for (const Row& r : q(QStringLiteral("select id, kind from parties order by id")))
        (r[1].to_text() == u"c" ? c.customers : c.suppliers).push_back(r[0].to_int());
    c.cashiers = cashiers.isEmpty() ? cashier_names(2) : cashiers;
    return c;
}

// ---- the day's work -----------------------------------------------------------------------

Activity::Activity(Rng& rng, Catalogue& cat, ToolAsk& ask) : rng_(rng), cat_(cat), ask_(ask) {
    // Builds a list of catalogue positions and shuffles it, swapping each place from the end with
    // a random one at or before it. The position in rank_ then stands for popularity, unrelated to
    // product id. It is sized once, so products added to the catalogue later are not picked by
    // popular.
    rank_.resize(cat.items.size());
    for (size_t i = 0; i < rank_.size(); ++i)
        rank_[i] = int(i);
    for (size_t i = rank_.size(); i > 1; --i)
        std::swap(rank_[i - 1], rank_[rng_.below(int(i))]);
}

void Activity::as_cashier() {
    session().role = CASHIER;
    // While day_users is empty, any cashier of the catalogue may be drawn; afterwards only those
    // listed. Since sale adds the drawn name, a list that starts empty stays at that one cashier
    // unless the caller puts in more. The class does not clear it between days.
    const QStringList& pool = day_users.isEmpty() ? cat_.cashiers : day_users;
    session().user_name = rng_.pick(pool);
}
void Activity::as_owner() {
    session().role = OWNER;
    // Clears the name that an earlier as_cashier left in the shared session, so that the next
    // operation does not run under it.
    session().user_name.clear();
}
void Activity::as_keeper() {
    session().role = KEEPER;
    session().user_name.clear();
}

QString Activity::today() const {
    // Follows the ledger's clock, so invoices and expenses carry the same day as the ledger's own
    // notion of now.
    return ledger_now().date().toString(QStringLiteral("yyyy-MM-dd"));
}

void Activity::remember(std::deque<qint64>& q, qint64 id) {
    q.push_back(id);
    // Keeps the newest 300 ids. Older records can then no longer be chosen for a return, void or
    // correction.
    if (q.size() > 300) q.pop_front();
}

// A few products sell most: a skewed rank over a shuffled catalogue.
const Item& Activity::popular() {
    // Cubing an even draw pulls it towards 0: u = 0.5 gives 0.125, so half of all picks fall in
    // the first eighth of the ranks, the first 125 of 1000 products. The catalogue must hold at
    // least one product.
    const double u = rng_.unit();
    return cat_.items[rank_[std::min(rank_.size() - 1, size_t(u * u * u * rank_.size()))]];
}

std::optional<qint64> Activity::pick_party(bool customers) {
    const auto& v = customers ? cat_.customers : cat_.suppliers;
    if (v.empty()) return std::nullopt;
    // Squaring favours the front of the list, where the lowest ids are: half of the picks fall in
    // the first quarter.
    const double u = rng_.unit();
    return v[std::min(v.size() - 1, size_t(u * u * v.size()))];
}

// What the scanner reads for a product: its code (text codes in either letter case), one of its
// extra barcodes, or the label a scale prints for a weighed portion.
QString Activity::scan_code(const Item& it) {
    if (it.plu) {
        // A label is the digit 2, one random digit, the scale code in five digits and the weight
        // in grams in five, then the check digit. Digit 4, code 7 and 1250 grams give 240000701250
        // before the check digit. Weights run from 100 to 2999 grams.
        const int grams = 100 + rng_.below(2900);
        const QString d12 = QStringLiteral("2%1%2%3")
                                .arg(rng_.below(10))
                                .arg(it.plu, 5, 10, QLatin1Char('0'))
                                .arg(grams, 5, 10, QLatin1Char('0'));
        return d12 + ean13_check(d12);
    }
    if (!it.extra.isEmpty() && rng_.chance(0.3)) return rng_.pick(it.extra);
    if (it.code.startsWith(u"SKU") && rng_.chance(0.3)) return it.code.toLower();
    return it.code;
}

namespace {

// Turns a computed amount into the text that the invoice and expense calls take in place of typed
// input.
QString money_text(double v) {
    return format_number(round_money(v), false);
}

CartLine line_of(qint64 prod, double qty, double price) {
    const Rows r = q(QStringLiteral("select code, name, buy from products where id=?"), {prod});
    // An unknown product gives an empty line. Callers test prod before adding the line to a cart.
    if (r.empty()) return {};
    return CartLine{prod, r[0][0].to_text(), r[0][1].to_text(), qty, price, r[0][2].to_real()};
}

} // namespace

bool Activity::sale(int& lines) {
    // 85% of sales are rung up by a cashier, the rest split evenly between owner and storekeeper.
    if (rng_.chance(0.85))
        as_cashier();
    else
        rng_.chance(0.5) ? as_owner() : as_keeper();
    InvoiceState st;
    st.kind = SALE;
    st.date = today();
    // A quarter of the sales use a method other than the first in the list. With a single method,
    // below(0) returns 0, index 1 does not exist, and value falls back to CASH.
    st.method =
        rng_.chance(0.75) ? CASH : session().methods.value(1 + rng_.below(int(session().methods.size()) - 1), CASH);
    // Gives many short baskets and a few long ones: u = 0.5 makes 0.693 * 3.5 = 2.4, so three
    // scans, and 40 is the limit. This counts scans; the cart can end up shorter, because repeats
    // are merged and unusable codes skipped.
    const int n = std::min(40, 1 + int(-std::log(1 - rng_.unit()) * 3.5));
    for (int i = 0; i < n; ++i) {
        const Item& it = popular();
        const Found f = find_code(scan_code(it), st.kind);
        if (!f.found() || f.fault != ScaleFault::none || f.price <= 0) continue;
        // A quantity that came with the code, as from a scale label, is used as it is. Otherwise
        // three quarters of the scans take one piece and the others 2 to 5.
        const double qty = f.qty ? *f.qty : rng_.chance(0.75) ? 1.0 : double(2 + rng_.below(4));
        // A repeated product raises the quantity of its line, but each weighed portion gets a line
        // of its own.
        auto same = std::find_if(st.cart.begin(), st.cart.end(),
                                 [&](const CartLine& l) { return l.prod == f.prod.id && !f.qty; });
        if (same != st.cart.end())
            same->qty += qty;
        else
            st.cart.push_back({f.prod.id, f.prod.code, f.prod.name, qty, f.price, f.prod.buy});
    }
    if (st.cart.empty()) return false;
    // 4% of sales get a percentage discount, and 3% of the others a whole amount near 3%: a
    // subtotal of 250 gives floor(7.5) = 7.
    if (rng_.chance(0.04))
        st.discount_text = QStringLiteral("5%");
    else if (rng_.chance(0.03))
        st.discount_text = money_text(std::floor(subtotal(st.cart) * 0.03));
    if (rng_.chance(0.15)) {
        st.party = pick_party(true);
        if (st.party)
            st.party_name =
                one(q(QStringLiteral("select name from parties where id=?"), {*st.party}))
                    .to_text();
    }
    // Computed after the discount is set, because the amounts handed over below are derived from
    // what is really due.
    const double invoice_total = totals(st.cart, st.discount_text, st.kind).total;
    const double r = rng_.unit();
    if (!st.party) {
        if (r < 0.5) {
            // A walk-in pays with round money: 12.50 is rounded up to 15, 137.25 to 140 and 230 to
            // 250. The other half of these sales leaves the received field blank.
            const double step = invoice_total < 20 ? 5 : invoice_total < 200 ? 10 : 50;
            st.received_text = money_text(std::ceil(invoice_total / step) * step);
        }
    } else if (r < 0.35) {
        // The choice stays in ask_ after this sale, so later questions get the same answer until
        // it is set again.
        ask_.choice = rng_.chance(0.6) ? 0 : 1; // the cashier's cash-or-credit question
    } else if (r < 0.6) {
        st.received_text = QStringLiteral("0");
    } else if (r < 0.8) {
        st.received_text = money_text(invoice_total * rng_.range(0.2, 0.9));
    } else {
        // Rounds up to the next ten and adds another, so the customer always hands over at least
        // 10 too much: 37 becomes 50. Half of the time keep_change is set for the surplus.
        st.received_text = money_text(std::ceil(invoice_total / 10) * 10 + 10);
        st.keep_change = rng_.chance(0.5);
    }
    const PostResult res = post_invoice(st, ask_);
    // An invoice that was not saved leaves the queues, the line count and day_users as they were.
    if (!res.saved) return false;
    lines += int(st.cart.size());
    remember(recent_sales, res.id);
    remember(recent_invoices, res.id);
    if (session().role == CASHIER && !day_users.contains(session().user_name)) day_users << session().user_name;
    return true;
}

bool Activity::purchase(int& lines) {
    rng_.chance(0.5) ? as_owner() : as_keeper();
    InvoiceState st;
    st.kind = BUY;
    st.date = today();
    st.method = CASH;
    st.party = pick_party(false);
    if (!st.party) return false;
    st.party_name =
        one(q(QStringLiteral("select name from parties where id=?"), {*st.party})).to_text();
    std::vector<qint64> want;
    // Takes the 5 to 24 products with the least stock among those at their reorder level. The id
    // settles ties, so the same data gives the same order.
    for (const Row& r : q(QStringLiteral("select id from products where qty <= minq "
                                         "order by qty, id limit ?"),
                          {qint64(5 + rng_.below(20))}))
        want.push_back(r[0].to_int());
    for (int i = 2 + rng_.below(4); i > 0; --i)
        want.push_back(popular().id);
    for (qint64 id : want) {
        // A popular product may already be on the low-stock list or be drawn twice; it is ordered
        // once.
        if (std::any_of(st.cart.begin(), st.cart.end(),
                        [&](const CartLine& l) { return l.prod == id; }))
            continue;
        const Rows r = q(QStringLiteral("select buy, lastbuy, minq, qty, unit from products "
                                        "where id=?"),
                         {id});
        if (r.empty()) continue;
        const double last = r[0][1].to_real() > 0 ? r[0][1].to_real() : r[0][0].to_real();
        const double minq = std::max(1.0, r[0][2].to_real());
        // Fills stock up to 3 to 6 times the reorder level, but orders at least that level. With
        // level 5, factor 4 and 2 in stock it orders 18; with 40 in stock it orders 5.
        double n = std::max(minq * (3 + rng_.below(4)) - r[0][3].to_real(), minq);
        // Kilos are rounded up to the half, other units to whole numbers: 17.3 becomes 17.5 or 18.
        n = r[0][4].to_text() == u"كيلو" ? std::ceil(n * 2) / 2 : std::ceil(n);
        // Lets the purchase price drift from 4% below to 8% above the last one paid.
        const double price = cents(last * rng_.range(0.96, 1.08));
        if (price <= 0) continue;
        CartLine l = line_of(id, n, price);
        if (l.prod) st.cart.push_back(l);
    }
    if (st.cart.empty()) return false;
    if (rng_.chance(0.1)) st.discount_text = QStringLiteral("2%");
    const double invoice_total = totals(st.cart, st.discount_text, st.kind).total;
    const double r = rng_.unit();
    // 30% of purchases are paid in part and 20% not at all; the other half leaves the field blank.
    if (r < 0.3)
        st.received_text = money_text(invoice_total * rng_.range(0.3, 0.9));
    else if (r < 0.5)
        st.received_text = QStringLiteral("0");
    const PostResult res = post_invoice(st, ask_);
    if (!res.saved) return false;
    lines += int(st.cart.size());
    remember(recent_buys, res.id);
    remember(recent_invoices, res.id);
    return true;
}

bool Activity::sales_return(int& lines) {
    rng_.chance(0.5) ? as_owner() : as_cashier();
    InvoiceState st;
    st.kind = SALES_RETURN;
    st.date = today();
    st.method = CASH;
    if (!recent_sales.empty() && rng_.chance(0.8)) {
        // against its sale: only what was sold there and not yet brought back
        const qint64 sale = recent_sales[rng_.below(int(recent_sales.size()))];
        // void_recent takes an id out of recent_invoices only, so recent_sales can still name a
        // sale that is gone. The query finds that out and also fetches the customer.
        const Rows h =
            q(QStringLiteral("select party from inv where id=? and kind='sale'"), {sale});
        if (h.empty()) return false; // voided since
        if (!h[0][0].is_null()) {
            st.party = h[0][0].to_int();
            st.party_name =
                one(q(QStringLiteral("select name from parties where id=?"), {*st.party}))
                    .to_text();
        }
        st.original_number = QString::number(sale);
        // One row per product, even if the sale had several lines of it: quantity sold, highest
        // price, and the quantity already returned by earlier returns that refer to this sale.
        const Rows sold =
            q(QStringLiteral("select i.prod, sum(i.qty), max(i.price), coalesce((select "
                             "sum(b.qty) from items b join inv r on r.id=b.inv where "
                             "r.kind='sret' and r.ref_inv=? and b.prod=i.prod), 0) "
                             "from items i where i.inv=? group by i.prod order by i.prod"),
              {sale, sale});
        for (const Row& s : sold) {
            const double left = s[1].to_real() - s[3].to_real();
            // The small tolerance treats rounding remains of weights as fully returned. The first
            // product with something left is always taken, and each further one with a chance of
            // 40%, so the cart is empty only if nothing is left.
            if (left <= 1e-9 || (!st.cart.empty() && rng_.chance(0.6))) continue;
            // Sold 3 and returned 1 leaves 2: usually one comes back, otherwise both. A remainder
            // below 1, as with weighed goods, comes back whole.
            const double n = left >= 1 && rng_.chance(0.6) ? 1.0 : left;
            // at the price the counter offers: what the sale charged, net of its discount
            const auto price = return_price(sale, s[0].to_int());
            CartLine l = line_of(s[0].to_int(), n, price.value_or(s[2].to_real()));
            if (l.prod) st.cart.push_back(l);
        }
        if (st.party && rng_.chance(0.5)) st.received_text = QStringLiteral("0");
    } else {
        // a walk-in brings something back without the receipt
        const Item& it = popular();
        const Rows r = q(QStringLiteral("select sell, unit from products where id=?"), {it.id});
        if (r.empty() || r[0][0].to_real() <= 0) return false;
        CartLine l = line_of(it.id, it.plu ? 0.5 : 1.0, r[0][0].to_real());
        if (l.prod) st.cart.push_back(l);
    }
    if (st.cart.empty()) return false;
    const PostResult res = post_invoice(st, ask_);
    if (!res.saved) return false;
    lines += int(st.cart.size());
    // A return can be voided later like any invoice, but it is kept out of recent_sales, so no
    // return is made against a return.
    remember(recent_invoices, res.id);
    return true;
}

bool Activity::purchase_return(int& lines) {
    rng_.chance(0.5) ? as_owner() : as_keeper();
    if (recent_buys.empty()) return false;
    const qint64 buy = recent_buys[rng_.below(int(recent_buys.size()))];
    // Confirms that the purchase still exists, since recent_buys also keeps voided ids.
    const Rows h = q(QStringLiteral("select party from inv where id=? and kind='buy'"), {buy});
    if (h.empty()) return false;
    InvoiceState st;
    st.kind = PURCHASE_RETURN;
    st.date = today();
    st.method = CASH;
    if (!h[0][0].is_null()) {
        st.party = h[0][0].to_int();
        st.party_name =
            one(q(QStringLiteral("select name from parties where id=?"), {*st.party})).to_text();
    }
    const Rows lines_of = q(QStringLiteral("select prod, qty, price from items where inv=? "
                                           "order by id"),
                            {buy});
    if (lines_of.empty()) return false;
    // Sends back a single line of the purchase, 1 to 3 units but no more than that line held: a
    // line of 0.5 gives 0.5.
    const Row& l = lines_of[rng_.below(int(lines_of.size()))];
    const double n = std::min(l[1].to_real(), double(1 + rng_.below(3)));
    CartLine c = line_of(l[0].to_int(), n, l[2].to_real());
    if (!c.prod) return false;
    st.cart.push_back(c);
    if (st.party && rng_.chance(0.5)) st.received_text = QStringLiteral("0");
    const PostResult res = post_invoice(st, ask_);
    if (!res.saved) return false;
    lines += int(st.cart.size());
    remember(recent_invoices, res.id);
    return true;
}

bool Activity::void_recent() {
    as_owner();
    if (recent_invoices.empty()) return false;
    // Counts back from the newest invoice over at most 40: with 100 in the queue the position lies
    // between 60 and 99.
    const size_t at = recent_invoices.size() - 1 -
                      size_t(rng_.below(int(std::min<size_t>(recent_invoices.size(), 40))));
    try {
        // A refusal arrives as an exception, so the id is erased only after the void succeeded. A
        // refused invoice stays in the queue and may be tried again.
        void_invoice(recent_invoices[at], QStringLiteral("خطأ في الإدخال"));
        recent_invoices.erase(recent_invoices.begin() + std::ptrdiff_t(at));
        return true;
    } catch (const Refusal& r) {
        // The exception does not pass through ToolAsk's warn or error, so it is added to the
        // refusal count by hand.
        ++ask_.refusals;
        ask_.last = r.msg;
        return false;
    }
}

namespace {

// The first party of a kind, from a random id on, that owes or is owed something.
std::optional<std::pair<qint64, double>> party_with_balance(const QString& kind, qint64 from) {
    // Searches upwards from the random id and then once more from 0. If only party 12 has a
    // balance and the search starts at 40, the second round finds it. Balances of 1 or less are
    // ignored.
    for (qint64 start : {from, qint64(0)}) {
        const Rows r = q(QStringLiteral("select id, bal from parties where kind=? and bal > 1 and "
                                        "id >= ? order by id limit 1"),
                         {kind, start});
        if (!r.empty()) return std::make_pair(r[0][0].to_int(), r[0][1].to_real());
    }
    return std::nullopt;
}

} // namespace

bool Activity::customer_payment() {
    rng_.chance(0.5) ? as_owner() : as_keeper();
    if (cat_.customers.empty()) return false;
    const auto p = party_with_balance(QStringLiteral("c"), rng_.pick(cat_.customers));
    if (!p) return false;
    // Half of the payments settle the whole balance; the others pay 20 to 80 percent of it in
    // whole units, at least 1.
    const double amount = rng_.chance(0.5)
                              ? round_money(p->second)
                              : std::max(1.0, std::round(p->second * rng_.range(0.2, 0.8)));
    const QString method = rng_.chance(0.85) ? CASH : session().methods.value(1, CASH);
    remember(recent_payments, record_payment(p->first, amount, method));
    return true;
}

bool Activity::supplier_payment() {
    as_owner();
    if (cat_.suppliers.empty()) return false;
    const auto p = party_with_balance(QStringLiteral("s"), rng_.pick(cat_.suppliers));
    if (!p) return false;
    const double amount = std::max(1.0, std::round(p->second * rng_.range(0.3, 1.0)));
    const QString method = rng_.chance(0.7) ? CASH : session().methods.value(1, CASH);
    remember(recent_payments, record_payment(p->first, amount, method));
    return true;
}

bool Activity::fix_payment() {
    as_owner();
    if (recent_payments.empty()) return false;
    const size_t at = size_t(rng_.below(int(recent_payments.size())));
    const qint64 pid = recent_payments[at];
    // An empty result means that the payment is no longer there, and nothing is changed.
    const Rows r = q(QStringLiteral("select amount, method from pay where id=?"), {pid});
    if (r.empty()) return false;
    try {
        if (rng_.chance(0.6)) {
            const double amount =
                std::max(1.0, std::round(r[0][0].to_real() * rng_.range(0.5, 1.2)));
            const QString method = rng_.chance(0.8) ? r[0][1].to_text() : rng_.pick(session().methods);
            // A correction that would change neither amount nor method is not sent, and the method
            // reports that nothing was stored.
            if (std::abs(amount - r[0][0].to_real()) < 1e-9 && method == r[0][1].to_text())
                return false;
            pay_edit(pid, amount, method);
        } else {
            pay_cancel(pid, QStringLiteral("سُجّلت بالخطأ"));
            // Only a cancelled payment leaves the queue; an edited one can be corrected again.
            recent_payments.erase(recent_payments.begin() + std::ptrdiff_t(at));
        }
        return true;
    } catch (const Refusal& e) {
        ++ask_.refusals;
        ask_.last = e.msg;
        return false;
    }
}

bool Activity::expense(bool monthly) {
    if (monthly) {
        as_owner();
        bool any = false;
        // The first three categories are reserved for these monthly costs, and the daily branch
        // draws from index 3 on. The |= evaluates its right side each time, so a refused expense
        // does not keep the next from being tried.
        any |= add_expense(today(), EXP_CATS[0], money_text(std::round(rng_.range(3000, 8000))),
                           QStringLiteral("إيجار الشهر"), ask_)
                   .has_value();
        any |= add_expense(today(), EXP_CATS[1], money_text(std::round(rng_.range(300, 1500))),
                           QStringLiteral("فاتورة الشهر"), ask_)
                   .has_value();
        any |= add_expense(today(), EXP_CATS[2], money_text(std::round(rng_.range(2000, 10000))),
                           QStringLiteral("رواتب"), ask_)
                   .has_value();
        return any;
    }
    static const QStringList notes = {
        QStringLiteral("أكياس بلاستيك"), QStringLiteral("مواد تنظيف"),
        QStringLiteral("توصيل طلبية"),   QStringLiteral("لمبة"),
        QStringLiteral("شاي للمحل"),     QStringLiteral("تصليح الثلاجة")};
    const bool cashier = rng_.chance(0.7);
    cashier ? as_cashier() : as_owner();
    const double amount = cashier ? rng_.range(10, 180) : rng_.range(50, 900);
    // Rounds to the nearest half: 87.3 becomes 175 / 2 = 87.5. EXP_CATS must hold more than three
    // entries for the index to be valid.
    return add_expense(today(), EXP_CATS[3 + rng_.below(int(EXP_CATS.size()) - 3)],
                       money_text(std::round(amount * 2) / 2), rng_.pick(notes), ask_)
        .has_value();
}

bool Activity::stock_count() {
    as_owner();
    const Item& it = popular();
    const Rows r = q(QStringLiteral("select qty from products where id=?"), {it.id});
    if (r.empty()) return false;
    const double old = r[0][0].to_real();
    // The range leans towards loss, as goods go missing more often than they turn up. Weighed
    // goods keep two decimals, others become whole, and the count never falls below 0: 10 in stock
    // with a draw of -2.3 gives 8.
    const double counted = std::max(0.0, it.plu ? cents(old + rng_.range(-1, 0.5))
                                                : std::round(old + rng_.range(-3, 1.5)));
    // A count that matches the stock makes no adjustment and returns false.
    if (std::abs(counted - old) < 1e-9) return false;
    adjust_stock(it.id, counted, QStringLiteral("جرد دوري"));
    return true;
}

bool Activity::close_day(const QString& date, const QString& user) {
    if (user == ALL_USERS) {
        as_owner();
    } else {
        // Set directly, because as_cashier would draw a name at random while this close belongs to
        // the given user.
        session().role = CASHIER;
        session().user_name = user;
    }
    const QString float_text = get(QStringLiteral("float")).value_or(QStringLiteral("0"));
    // a cashier closes his shift, the owner the day
    const CloseScope scope = user == ALL_USERS ? day_scope(date, user) : shift_scope(user);
    // The float is part of the expected cash, and the same text is handed to save_close below. The
    // date matters only when closing for everyone; a cashier's shift scope is built from his name
    // alone.
    const DaySums s = close_sums(scope, num(float_text));
    double counted = round_money(s.expected);
    // A quarter of the counts are off by up to 10 in steps of a half. The draw can also round to
    // 0, and the note about a difference is then left empty, because it depends on the amounts and
    // not on this branch.
    if (rng_.chance(0.25)) counted += std::round(rng_.range(-20, 20)) / 2;
    save_close(scope, s.expected, counted,
               counted == round_money(s.expected) ? QString() : QStringLiteral("فرق في العدّ"), float_text);
    return true;
}

} // namespace rf::gen
