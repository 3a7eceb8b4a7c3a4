/*
 * Builds shop databases with predictable rows, spoils them in chosen ways and provides disks of
 * limited size for the backup tests. make_shop_file opens a database, prepares its schema, fills
 * it through fill_shop and leaves it as a single file; damage then rewrites that file's bytes, or
 * its schema through SQL. The content is repeatable: dates, prices and even the random bytes come
 * out the same on each run.
 */
#include "files.h"

#include "data/schema.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

namespace rf::test {

void fill_shop(Db& d, int products, int invoices, int pad) {
    Tx tx(d);
    const QString filler(pad, QChar(u'ص'));
    // Numbering goes on from the highest id, so a second call makes new codes: after three
    // products the next is P4. An empty table gives 0 and starts at P1.
    const qint64 base =
        one(d.qr(QStringLiteral("select coalesce(max(id), 0) from products"))).to_int();
    for (qint64 i = base + 1; i <= base + products; ++i)
        d.qr(QStringLiteral("insert into products(code, name, sell, qty) values(?, ?, ?, ?)"),
             {QStringLiteral("P%1").arg(i), QStringLiteral("صنف %1 ").arg(i) + filler, 5.5, 10.0});
    for (int i = 1; i <= invoices; ++i) {
        // Invoice i falls i - 1 days after the first of January, so three invoices end on
        // 2026-01-03.
        const QString date = QDate(2026, 1, 1).addDays(i - 1).toString(Qt::ISODate);
        d.qr(QStringLiteral("insert into inv(kind, date, total, paid) values('sale', ?, 11, 11)"),
             {date});
        // last_insert_rowid is read before this insert runs, while it still names the invoice just
        // added. The line of 2 at 5.5 matches the total of 11, and it refers to product 1.
        d.qr(QStringLiteral("insert into items(inv, prod, qty, price) values(?, 1, 2, 5.5)"),
             {one(d.qr(QStringLiteral("select last_insert_rowid()")))});
    }
}

void make_shop_file(const QString& path, int products, int invoices, const QString& shop, int pad) {
    Db d(path);
    init_schema(d);
    fill_shop(d, products, invoices, pad);
    // Null and empty differ here: an empty, non-null name does write a row.
    if (!shop.isNull()) d.q(QStringLiteral("insert into settings values('shop', ?)"), {shop});
    // Leaving write-ahead mode moves any logged changes into the main file, so its bytes alone
    // hold the whole shop.
    d.qr(QStringLiteral("pragma journal_mode=delete"));
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void write_all(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw DbError(path);
    f.write(bytes);
}

QByteArray random_bytes(qsizetype n) {
    QByteArray b(n, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator gen(7);
    for (char& c : b)
        c = char(gen.bounded(256));
    return b;
}

void damage(const QString& path, Damage how) {
    // Done through SQL before any bytes are read: the stored definition now says qty while the
    // index entries still hold prod values.
    if (how == Damage::stale_index) {
        Db d(path);
        d.script(QStringLiteral(
            "pragma writable_schema=1; update sqlite_master set sql ="
            " replace(sql, 'items(prod)', 'items(qty)') where name = 'ix_items_prod';"));
        return;
    }
    QByteArray b = read_all(path);
    const qsizetype page = 4096;
    switch (how) {
    case Damage::truncated:
        // Rounds the middle down to a page start and keeps 100 bytes more, so the file ends inside
        // a page: 40960 bytes become 20480 + 100 = 20580.
        b.truncate(b.size() / 2 / page * page + 100);
        break;
    case Damage::random_bytes:
        b = random_bytes(b.size());
        break;
    case Damage::middle_page:
        b.replace(b.size() / 2 / page * page, page, random_bytes(page));
        break;
    case Damage::first_page:
        // The first 100 bytes are SQLite's file header; keeping them leaves a file that still
        // looks like a database but has its schema page ruined.
        b.replace(100, page - 100, random_bytes(page - 100));
        break;
    case Damage::stale_index:
        break;
    }
    write_all(path, b);
}

QStringList names(const QString& dir, const QString& pattern) {
    return QDir(dir).entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
}

Mount::Mount(const QString& dir, qint64 size_kb, bool read_only) : dir_(dir) {
    QDir().mkpath(dir);
#ifdef Q_OS_LINUX
    const QByteArray opts = "size=" + QByteArray::number(size_kb) + 'k';
    ok = ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", read_only ? MS_RDONLY : 0,
                 opts.constData()) == 0;
#else
    Q_UNUSED(size_kb);
    Q_UNUSED(read_only);
#endif
}

Mount::~Mount() {
#ifdef Q_OS_LINUX
    // A lazy unmount succeeds even while a file on the disk is still open.
    if (ok) ::umount2(QFile::encodeName(dir_).constData(), MNT_DETACH);
#endif
}

} // namespace rf::test
