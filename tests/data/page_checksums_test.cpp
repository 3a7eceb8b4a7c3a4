// Copies proved whole: the page sums, the file layer that keeps them while SQLite writes, and
// the verified copy every backup is.
#include "backup/backups.h"
#include "data/db.h"
#include "data/page_checksums.h"
#include "data/store.h"
#include "data/work_progress.h"
#include "support/temp_store.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <functional>

using namespace rf;
using namespace rf::test;

namespace {

constexpr int PAGE = 4096;

// The sums taken one word after the other, as they are defined.
PageSum sum_word_by_word(const QByteArray& page) {
    PageSum sum;
    for (qsizetype at = 0; at < page.size(); at += 4) {
        quint32 word = 0;
        std::memcpy(&word, page.constData() + at, 4);
        sum.words += word;
        sum.weighted += sum.words;
    }
    return sum;
}

QByteArray sample_page(int size) {
    QByteArray page(size, Qt::Uninitialized);
    quint32 state = 2463534242u;
    for (char& c : page) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = char(state);
    }
    return page;
}

TEST(PageSum, AddsUpAsWordAfterWord) {
    for (int size : {512, PAGE, 65536}) {
        SCOPED_TRACE(size);
        const QByteArray page = sample_page(size);
        EXPECT_EQ(page_sum(page.constData(), size), sum_word_by_word(page));
        // the largest page of the largest words: still no sum wraps
        const QByteArray full(size, char(0xff));
        EXPECT_EQ(page_sum(full.constData(), size), sum_word_by_word(full));
    }
}

TEST(PageSum, AChangeOfOneOrTwoWordsAlwaysShows) {
    QByteArray page = sample_page(PAGE);
    page[7] = 0x00;        // top bit of word 1 clear
    page[23] = char(0x80); // top bit of word 5 set
    page[40] = 0x10;
    page[80] = 0x10;
    const struct {
        const char* name;
        std::function<void(QByteArray&)> change;
    } cases[] = {
        {"one bit of the first byte", [](QByteArray& p) { p[0] = char(p[0] ^ 1); }},
        {"the top bit of the last byte",
         [](QByteArray& p) { p[PAGE - 1] = char(p[PAGE - 1] ^ 0x80); }},
        // what sums of 64-bit words that wrap would miss: the same top bit, once up, once down,
        // an even number of words apart
        {"top bits of two words, one up and one down",
         [](QByteArray& p) {
             p[7] = char(0x80);
             p[23] = 0x00;
         }},
        {"one more in a word, one less in another",
         [](QByteArray& p) {
             ++p[40];
             --p[80];
         }},
        {"two words swapped",
         [](QByteArray& p) {
             const QByteArray first = p.mid(100, 4);
             p.replace(100, 4, p.mid(200, 4));
             p.replace(200, 4, first);
         }},
        {"the page zeroed", [](QByteArray& p) { p.fill(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray changed = page;
        c.change(changed);
        ASSERT_NE(changed, page);
        EXPECT_NE(page_sum(changed.constData(), PAGE), page_sum(page.constData(), PAGE));
    }
}

QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

bool refused_as_unsound(const std::function<void()>& copy, QString& reason) {
    try {
        copy();
    } catch (const DbError& e) {
        reason = e.text;
        return e.text.startsWith(u"النسخة لم تنجح في فحص السلامة");
    }
    reason = QStringLiteral("accepted");
    return false;
}

class VerifiedCopy : public TempStore {
  protected:
    void SetUp() override {
        TempStore::SetUp();
        fill(db(), 600);
    }
    void TearDown() override {
        COPY_WRITTEN = {};
        TempStore::TearDown();
    }
    // Products with long names and a sale for each: a file of a few hundred pages.
    static void fill(Db& d, int rows) {
        Tx tx(d);
        const qint64 last = one(d.qr(u"select coalesce(max(id), 0) from products"_qs)).to_int();
        for (qint64 i = last + 1; i <= last + rows; ++i) {
            d.qr(
                QStringLiteral("insert into products(code, name, sell, qty) values(?, ?, 5.5, 10)"),
                {QStringLiteral("C%1").arg(i),
                 QStringLiteral("صنف %1 ").arg(i) + QString(200, u'ن')});
            d.qr(QStringLiteral("insert into inv(kind, date, total, paid) values('sale', "
                                "'2026-01-01', 11, 11)"));
            d.qr(QStringLiteral("insert into items(inv, prod, qty, price) values(?, ?, 2, 5.5)"),
                 {d.last_id(), i});
        }
    }
    static QString contents_of(const QString& file) {
        Db d(file, true);
        return dump(d);
    }
    // What is left of a copy at `target`: the file's bytes, and whether a ".tmp" stayed behind.
    static void expect_untouched(const QString& target, const QByteArray& before) {
        EXPECT_EQ(bytes_of(target), before);
        EXPECT_FALSE(QFile::exists(target + u".tmp"_qs));
        EXPECT_FALSE(QFile::exists(target + u".tmp-journal"_qs));
    }
};

TEST_F(VerifiedCopy, TheLayerKnowsEveryPageSQLiteWrote) {
    const QString file = path(u"through_layer.db"_qs);
    PageChecksums written(PAGE);
    {
        Db d(file, false, page_checksums_vfs());
        record_pages_written(d, written);
        d.qr(u"pragma page_size=4096"_qs);
        // pages through a write-ahead log and its checkpoints, then a file that shrinks
        d.qr(u"pragma journal_mode=wal"_qs);
        d.script(u"create table t(x); create index ix_t on t(x);"_qs);
        for (int commit = 0; commit < 20; ++commit) {
            Tx tx(d);
            for (int i = 0; i < 20; ++i)
                d.qr(u"insert into t values(?)"_qs, {QString(300, u'x') + QString::number(i)});
        }
        d.qr(u"pragma wal_checkpoint(TRUNCATE)"_qs);
        d.q(u"delete from t where rowid % 3 <> 0"_qs);
        d.qr(u"pragma journal_mode=delete"_qs);
        d.script(u"vacuum"_qs);
        ASSERT_EQ(written.page_count(), one(d.qr(u"pragma page_count"_qs)).to_int());
        // a write of less than a page, which SQLite itself never makes: read back to be known
        sqlite3_file* main_file = nullptr;
        ASSERT_EQ(sqlite3_file_control(d.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &main_file),
                  SQLITE_OK);
        const QByteArray part(100, 'p');
        ASSERT_EQ(main_file->pMethods->xWrite(main_file, part.constData(), 100, PAGE + 50),
                  SQLITE_OK);
        EXPECT_EQ(bytes_of(file).mid(PAGE + 50, 100), part);
    }
    EXPECT_NO_THROW(written.verify_file(file));
    // the same bytes elsewhere in the page are another page
    QByteArray bytes = bytes_of(file);
    bytes[PAGE + 2000] = char(bytes[PAGE + 2000] ^ 4);
    write_bytes(file, bytes);
    QString reason;
    EXPECT_TRUE(refused_as_unsound([&] { written.verify_file(file); }, reason))
        << reason.toStdString();
    // only a file opened through the layer can be recorded
    Db plain(path(u"plain.db"_qs));
    EXPECT_THROW(record_pages_written(plain, written), DbError);
}

// Every source a backup copies from: the counter's own connection, a reader of its own (the
// background and manual copies), and sources whose state cannot be shared with a second
// reader, which get the finished copy checked instead.
TEST_F(VerifiedCopy, AGoodCopyHoldsItsSourceAndStandsAlone) {
    Db reader(db().path(), true);
    Db in_memory(u":memory:"_qs);
    in_memory.script(u"create table t(x); insert into t values('only in memory');"_qs);
    Db in_a_transaction(db().path());
    const struct {
        const char* name;
        Db& source;
        bool with_progress;
    } cases[] = {
        {"the counter's connection", db(), false},
        {"a reader of its own, with progress", reader, true},
        {"a database in memory", in_memory, false},
        {"a source in a transaction", in_a_transaction, true},
    };
    const QString target = path(u"copy.db"_qs);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool transaction = &c.source == &in_a_transaction;
        if (transaction) c.source.qr(u"begin"_qs);
        WorkProgress progress;
        save_copy(c.source, target, true, c.with_progress ? &progress : nullptr);
        if (transaction) c.source.commit();
        EXPECT_EQ(contents_of(target), dump(c.source));
        EXPECT_FALSE(QFile::exists(target + u".tmp"_qs));
        {
            Db copy(target, true);
            EXPECT_EQ(one(copy.qr(u"pragma journal_mode"_qs)).to_text(), u"delete");
        }
        if (c.with_progress) {
            EXPECT_EQ(progress.step(), u"جارٍ فحص النسخة…"_qs);
            EXPECT_GT(progress.total(), 0);
            EXPECT_EQ(progress.done(), progress.total());
        }
    }
}

// A copy whose bytes change between their writing and the check (a failing disk, a flash drive
// pulled out) never takes the place of the copy before it, from the database or from the file
// of a finished backup (the second folder's copy).
TEST_F(VerifiedCopy, ACopyChangedAfterItsWritingIsRefused) {
    const QString finished = path(u"finished.db"_qs);
    save_copy(db(), finished, true);
    const struct {
        const char* name;
        std::function<void(QByteArray&)> change;
    } damages[] = {
        {"one byte in a page of rows",
         [](QByteArray& b) { b[b.size() / 2 + 1000] = char(b[b.size() / 2 + 1000] ^ 0x20); }},
        {"the last page cut off", [](QByteArray& b) { b.chop(PAGE); }},
        {"half a page cut off", [](QByteArray& b) { b.chop(PAGE / 2); }},
        {"a page zeroed",
         [](QByteArray& b) { b.replace(b.size() / 2 / PAGE * PAGE, PAGE, QByteArray(PAGE, 0)); }},
        {"a page added", [](QByteArray& b) { b.append(QByteArray(PAGE, 0)); }},
        {"the header's name", [](QByteArray& b) { b.replace(0, 6, "sqlite"); }},
    };
    const struct {
        const char* name;
        std::function<void(const QString& target)> copy;
    } copiers[] = {
        {"from the database", [](const QString& target) { save_copy(db(), target, true); }},
        {"from a finished backup",
         [&](const QString& target) { copy_file(finished, target, true); }},
    };
    fill(db(), 50); // what the refused copies would have added
    for (const auto& copier : copiers) {
        for (const auto& damage : damages) {
            SCOPED_TRACE(std::string(copier.name) + ", " + damage.name);
            const QString target = path(u"older.db"_qs);
            QFile::remove(target);
            ASSERT_TRUE(QFile::copy(finished, target));
            const QByteArray before = bytes_of(target);
            COPY_WRITTEN = [&](const QString& written) {
                QByteArray bytes = bytes_of(written);
                damage.change(bytes);
                write_bytes(written, bytes);
            };
            QString reason;
            EXPECT_TRUE(refused_as_unsound([&] { copier.copy(target); }, reason))
                << reason.toStdString();
            COPY_WRITTEN = {};
            expect_untouched(target, before);
        }
    }
}

// A live file damaged since the start was checked: its copy would be as damaged, and must not
// replace a good one.
TEST_F(VerifiedCopy, ACopyOfADamagedFileIsRefused) {
    const QString good = path(u"good.db"_qs);
    save_copy(db(), good, true);
    const struct {
        const char* name;
        const char* root; // the b-tree whose first page is overwritten
    } cases[] = {
        {"the root of a table", "select rootpage from sqlite_master where name = 'products'"},
        {"the root of an index",
         "select rootpage from sqlite_master where type = 'index' and tbl_name = 'items' "
         "order by name limit 1"},
    };
    for (const auto& c : cases) {
        // a source in a transaction of its own has its finished copy checked instead
        for (const bool in_transaction : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (in_transaction ? ", in a transaction" : ""));
            const QString damaged = path(u"damaged.db"_qs);
            remove_db_files(damaged);
            save_copy(db(), damaged);
            const qint64 page = one(db().qr(QString::fromLatin1(c.root))).to_int();
            ASSERT_GT(page, 1);
            QByteArray bytes = bytes_of(damaged);
            bytes.replace((page - 1) * PAGE, PAGE, sample_page(PAGE));
            write_bytes(damaged, bytes);
            const QByteArray before = bytes_of(good);
            Db source(damaged);
            if (in_transaction) source.qr(u"begin"_qs);
            QString reason;
            EXPECT_TRUE(refused_as_unsound([&] { save_copy(source, good, true); }, reason))
                << reason.toStdString();
            expect_untouched(good, before);
        }
    }
}

// Stopped before the copy or while it is checked, it leaves nothing where it was going.
TEST_F(VerifiedCopy, AStoppedCopyLeavesNothing) {
    const QString target = path(u"stopped.db"_qs);
    for (const bool while_checked : {false, true}) {
        SCOPED_TRACE(while_checked ? "while checked" : "before copying");
        WorkProgress progress;
        if (while_checked)
            COPY_WRITTEN = [&](const QString&) { progress.ask_to_stop(); };
        else
            progress.ask_to_stop();
        EXPECT_THROW(save_copy(db(), target, true, &progress), WorkCancelled);
        COPY_WRITTEN = {};
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_FALSE(QFile::exists(target + u".tmp"_qs));
    }
}

} // namespace
