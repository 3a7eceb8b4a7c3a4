/*
 * Sums each page of an SQLite file while the file is being written, then reads the file back and
 * compares. The sums come from one of two paths: copy_database_file takes them from the blocks it
 * copies, while a database opened through the VFS here has its writes summed on their way to the
 * default layer. For the second path the order is fixed: get the VFS name, open the database with
 * it, attach a PageChecksums before the first write, and call verify_file once the writes have
 * reached the main file. Both paths share the same record, indexed by page number less one.
 */
#include "data/page_checksums.h"

#include "data/db.h"

#include <QFile>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace rf {

namespace {

// Reads and writes in blocks this large: few calls, and still a small buffer.
constexpr qint64 BLOCK_BYTES = 4 << 20;

// SQLite never writes the page that holds the byte at 1 GB, which its locks use on Windows.
qint64 lock_byte_page(int page_size) {
    // With 4096-byte pages this is 262144 + 1, page 262145; with 65536-byte pages it is page
    // 16385.
    return 0x40000000 / page_size + 1;
}

// Reads `size` bytes or up to the end of the file; the count read, -1 on an error.
qint64 read_fully(QFile& in, char* to, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        // A read may return less than was asked without being at the end, so only a count of 0
        // ends the loop early.
        const qint64 got = in.read(to + done, size - done);
        if (got < 0) return -1;
        if (got == 0) break;
        done += got;
    }
    return done;
}

} // namespace

DbError failed_copy_check(const QString& detail) {
    return DbError(QStringLiteral("النسخة لم تنجح في فحص السلامة") +
                   (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
}

PageSum page_sum(const char* page, int page_size) {
    // Eight lanes, each with its own pair of sums, which the compiler keeps in vector registers;
    // combined at the end into the sums of one word after the other.
    constexpr int LANES = 8;
    quint64 words[LANES] = {}, weighted[LANES] = {};
    // Bytes after the last full 32 would not be summed; page sizes accepted by header_page_size
    // are powers of two from 512, so they leave none.
    const int rounds = page_size / int(sizeof(quint32) * LANES);
    for (int round = 0; round < rounds; ++round) {
        quint32 word[LANES];
        // Copied rather than cast, since `page` need not be aligned for 32-bit words.
        std::memcpy(word, page + qsizetype(round) * qsizetype(sizeof word), sizeof word);
        for (int lane = 0; lane < LANES; ++lane) {
            words[lane] += word[lane];
            // Adding the running sum each round gives earlier words more weight: for a then b, the
            // lane holds a + (a + b) = 2a + b. Swapping two different words therefore changes the
            // result even though their plain sum stays the same.
            weighted[lane] += words[lane];
        }
    }
    // The word of round r in lane l is LANES * (rounds - r) - l words from the page's end, and
    // its lane counted it rounds - r times.
    PageSum sum;
    for (int lane = 0; lane < LANES; ++lane) {
        sum.words += words[lane];
        // With two rounds, the word of round 0 in lane 3 gets 8 * 2 - 3 = 13, its distance from
        // the end of 16 words. The subtraction cannot go below zero, because weighted[lane] is at
        // least words[lane].
        sum.weighted += LANES * weighted[lane] - quint64(lane) * words[lane];
    }
    return sum;
}

PageChecksums::PageChecksums(int page_size) : page_size_(page_size) {}

void PageChecksums::record(qint64 page_number, const char* page) {
    // Page numbers start at 1; a 0 would turn into a huge index here.
    const auto index = size_t(page_number - 1);
    if (index >= sums_.size()) {
        // Pages jumped over are added as not known, so writing page 5 first makes the count 5 with
        // pages 1 to 4 still to come.
        sums_.resize(index + 1);
        known_.resize(index + 1);
    }
    sums_[index] = page_sum(page, page_size_);
    known_[index] = true;
}

void PageChecksums::forget(qint64 page_number) {
    const auto index = size_t(page_number - 1);
    // The entry stays, so page_count() does not shrink; a page beyond the recorded end has nothing
    // to forget.
    if (index < known_.size()) known_[index] = false;
}

void PageChecksums::forget_from(qint64 size) {
    // Rounded up, so a page cut in the middle keeps its entry: 10000 bytes of 4096-byte pages keep
    // three. The third sum is then out of date, and truncate_file takes it again.
    const auto kept = size_t((size + page_size_ - 1) / page_size_);
    if (kept >= sums_.size()) return;
    sums_.resize(kept);
    known_.resize(kept);
}

int header_page_size(const char* header, qsizetype size) {
    static constexpr char MAGIC[] = "SQLite format 3"; // with its closing zero, as in the file
    // The SQLite header is 100 bytes long; checking the size first also keeps the reads below
    // inside the buffer.
    if (size < 100 || std::memcmp(header, MAGIC, sizeof MAGIC) != 0) return 0;
    const int stored = qFromBigEndian<quint16>(header + 16);
    // 65536 does not fit in the 16-bit field, so the format stores it as 1.
    const int page_size = stored == 1 ? 65536 : stored;
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 3000 & 2999
    // is not.
    if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0) return 0;
    return page_size;
}

void PageChecksums::verify_file(const QString& file) const {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw failed_copy_check(QStringLiteral("تعذّر فتح النسخة: ") + in.errorString());
    const qint64 pages = page_count();
    // Without this, an empty record and an empty file would agree on size and the loop below would
    // check nothing.
    if (pages == 0) throw failed_copy_check(QStringLiteral("لم يُكتب في النسخة شيء"));
    // Comparing the size first catches pages beyond the recorded ones, which the page loop would
    // never reach.
    if (in.size() != pages * page_size_)
        throw failed_copy_check(QStringLiteral("حجم النسخة %1 بايت وقد كُتب فيها %2 بايت")
                                    .arg(in.size())
                                    .arg(pages * page_size_));
    // 1024 pages of 4096 bytes, or 64 of 65536; a block holds whole pages, so no page is split
    // between two reads.
    const qint64 pages_per_block = std::max<qint64>(1, BLOCK_BYTES / page_size_);
    std::vector<char> block(size_t(pages_per_block * page_size_));
    for (qint64 first = 0; first < pages; first += pages_per_block) {
        // The last block may be shorter: 1500 pages are read as 1024 and then 476.
        const qint64 count = std::min(pages_per_block, pages - first);
        if (read_fully(in, block.data(), count * page_size_) != count * page_size_)
            throw failed_copy_check(QStringLiteral("تعذّرت قراءة النسخة: ") + in.errorString());
        if (first == 0) {
            // Also refuses a record kept with another page size than the file's, whose sums would
            // cover the wrong stretches of bytes.
            if (header_page_size(block.data(), page_size_) != page_size_)
                throw failed_copy_check(QStringLiteral("رأس النسخة ليس رأس ملف بيانات"));
            // the header's own page count holds only while its change counter (24) equals the
            // counter it was written for (92)
            const char* header = block.data();
            if (std::memcmp(header + 24, header + 92, 4) == 0 &&
                qFromBigEndian<quint32>(header + 28) != quint64(pages))
                throw failed_copy_check(QStringLiteral("رأس النسخة يذكر %1 صفحة وفيها %2")
                                            .arg(qFromBigEndian<quint32>(header + 28))
                                            .arg(pages));
        }
        for (qint64 i = 0; i < count; ++i) {
            const qint64 page_number = first + i + 1;
            const auto index = size_t(page_number - 1);
            if (!known_[index]) {
                // The lock page is the one gap allowed, since SQLite leaves it unwritten. If it
                // was recorded, as when copy_database_file reads it like any other, it is compared
                // below.
                if (page_number == lock_byte_page(page_size_)) continue;
                throw failed_copy_check(QStringLiteral("الصفحة %1 لم تُكتب").arg(page_number));
            }
            if (page_sum(block.data() + i * page_size_, page_size_) != sums_[index])
                throw failed_copy_check(
                    QStringLiteral("الصفحة %1 تغيّرت بعد كتابتها").arg(page_number));
        }
    }
}

PageChecksums copy_database_file(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) throw DbError(in.errorString());
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw DbError(out.errorString());
    std::vector<char> block(static_cast<size_t>(BLOCK_BYTES));
    // The first block is read ahead of the loop because the record cannot be made until the header
    // has given the page size.
    qint64 got = read_fully(in, block.data(), BLOCK_BYTES);
    const int page_size = got < 0 ? 0 : header_page_size(block.data(), got);
    if (page_size == 0) throw DbError(QStringLiteral("ليس ملف بيانات: ") + from);
    PageChecksums sums(page_size);
    // `done` must grow by the old `got` before the next read replaces it; otherwise the page
    // numbers of the next block would be wrong.
    for (qint64 done = 0; got > 0; done += got, got = read_fully(in, block.data(), BLOCK_BYTES)) {
        // A full block is a multiple of every accepted page size, so a remainder means the file
        // ends inside a page.
        if (got % page_size != 0) throw DbError(QStringLiteral("ملف بيانات ناقص: ") + from);
        // Summed from memory before the write, so a later verify_file on the copy compares the
        // disk with what was read from the source.
        for (qint64 offset = 0; offset < got; offset += page_size)
            sums.record((done + offset) / page_size + 1, block.data() + offset);
        if (out.write(block.data(), got) != got) throw DbError(out.errorString());
    }
    // The loop ends both at the end of the file and on a failed read; only the sign of `got` tells
    // them apart.
    if (got < 0) throw DbError(in.errorString());
    out.close();
    // close() returns nothing, so a failure while closing shows only in error().
    if (out.error() != QFileDevice::NoError) throw DbError(out.errorString());
    return sums;
}

// The file layer. Every file but a main database goes to the default layer untouched; a main
// database file is wrapped so that its writes reach a PageChecksums once one is attached.

namespace {

constexpr const char* VFS_NAME = "rafoun_page_checksums";

// SQLite supplies raw memory of szOsFile bytes for this and no constructor runs; open_file sets
// the fields. `sums` is borrowed and is not freed on close.
struct ChecksumFile {
    sqlite3_file base;   // what SQLite sees; first, so the two addresses are one
    sqlite3_file* real;  // the default layer's file, in the same allocation right behind
    PageChecksums* sums; // null until record_pages_written
};

ChecksumFile* wrapper(sqlite3_file* file) {
    return reinterpret_cast<ChecksumFile*>(file);
}

sqlite3_file* real(sqlite3_file* file) {
    return wrapper(file)->real;
}

sqlite3_vfs* default_vfs(sqlite3_vfs* ours) {
    return static_cast<sqlite3_vfs*>(ours->pAppData);
}

// Sums the page from the file as it now stands: for writes that are not one whole page.
void record_from_file(ChecksumFile* file, qint64 page_number) {
    const int size = file->sums->page_size();
    std::vector<char> page(static_cast<size_t>(size));
    // Goes to the default layer's file directly, at the byte where the page starts: page 3 of 4096
    // bytes is read from 8192.
    const int rc =
        file->real->pMethods->xRead(file->real, page.data(), size, (page_number - 1) * size);
    // a short read fills the rest with zeros, as SQLite reads such a page itself
    if (rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ)
        file->sums->record(page_number, page.data());
    else
        file->sums->forget(page_number);
}

int write_page(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    ChecksumFile* file = wrapper(f);
    // The real write comes first, so bytes that the default layer refused never enter the record.
    const int rc = file->real->pMethods->xWrite(file->real, data, amount, offset);
    if (rc != SQLITE_OK || !file->sums || amount <= 0) return rc;
    const int size = file->sums->page_size();
    // Whole pages are summed straight from SQLite's buffer without a read: 8192 bytes at offset
    // 4096 are pages 2 and 3 of 4096 bytes.
    if (offset % size == 0 && amount % size == 0) {
        const auto* pages = static_cast<const char*>(data);
        for (int at = 0; at < amount; at += size)
            file->sums->record((offset + at) / size + 1, pages + at);
        return rc;
    }
    // Every page the write touches is read back: 100 bytes at offset 8100 end at 8200, so with
    // 4096-byte pages both page 2 and page 3 are summed again.
    for (qint64 page = offset / size; page * size < offset + amount; ++page)
        record_from_file(file, page + 1);
    return rc;
}

int truncate_file(sqlite3_file* f, sqlite3_int64 size) {
    ChecksumFile* file = wrapper(f);
    const int rc = file->real->pMethods->xTruncate(file->real, size);
    if (rc != SQLITE_OK || !file->sums) return rc;
    // Entries past the cut must go, or page_count() would exceed the file and verify_file would
    // refuse its size.
    file->sums->forget_from(size);
    const int page_size = file->sums->page_size();
    // A cut at 10000 bytes leaves part of page 3, which is summed anew with zeros for its missing
    // end.
    if (size % page_size != 0) record_from_file(file, size / page_size + 1);
    return rc;
}

// The forwarding functions pass real(f), not f, because the default layer expects its own file
// structure. Only writing and truncating do more than forward, as only they change what the pages
// hold.
sqlite3_io_methods methods_of_version(int version) {
    sqlite3_io_methods m{};
    m.iVersion = version;
    m.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
    m.xRead = [](sqlite3_file* f, void* to, int amount, sqlite3_int64 offset) {
        return real(f)->pMethods->xRead(real(f), to, amount, offset);
    };
    m.xWrite = write_page;
    m.xTruncate = truncate_file;
    m.xSync = [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
    m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
        return real(f)->pMethods->xFileSize(real(f), size);
    };
    m.xLock = [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); };
    m.xUnlock = [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); };
    m.xCheckReservedLock = [](sqlite3_file* f, int* held) {
        return real(f)->pMethods->xCheckReservedLock(real(f), held);
    };
    m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
        return real(f)->pMethods->xFileControl(real(f), op, arg);
    };
    m.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
    m.xDeviceCharacteristics = [](sqlite3_file* f) {
        return real(f)->pMethods->xDeviceCharacteristics(real(f));
    };
    // The four shared-memory calls belong to version 2 of the table and the two fetch calls below
    // to version 3; the table of a lower version fills them in, but SQLite does not call them.
    m.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** at) {
        return real(f)->pMethods->xShmMap(real(f), region, size, extend, at);
    };
    m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    };
    m.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
    m.xShmUnmap = [](sqlite3_file* f, int delete_too) {
        return real(f)->pMethods->xShmUnmap(real(f), delete_too);
    };
    m.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** at) {
        return real(f)->pMethods->xFetch(real(f), offset, amount, at);
    };
    m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* at) {
        return real(f)->pMethods->xUnfetch(real(f), offset, at);
    };
    return m;
}

// One table per version the default layer's files may have: SQLite calls only what the
// version promises, so the wrapper promises no more than the file it wraps.
const sqlite3_io_methods* methods_for(int version) {
    // Static because open files keep pointing at their table; the fixed addresses also let
    // is_wrapped recognise our files.
    static const sqlite3_io_methods tables[] = {methods_of_version(1), methods_of_version(2),
                                                methods_of_version(3)};
    // Version 2 gives index 1; a version above 3 is held to the third table, the newest one filled
    // in here.
    return &tables[std::clamp(version, 1, 3) - 1];
}

bool is_wrapped(const sqlite3_file* file) {
    // The methods pointer serves as the mark of a wrapped file, so wrapper() may be used on a file
    // only after this has held or inside our own methods.
    return file && file->pMethods >= methods_for(1) && file->pMethods <= methods_for(3);
}

int open_file(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
              int* out_flags) {
    sqlite3_vfs* below = default_vfs(vfs);
    // Journals, logs and temporary files are opened in SQLite's memory as if this layer were
    // absent. In WAL mode a page thus reaches the sums only when a checkpoint writes it into the
    // main file.
    if (!(flags & SQLITE_OPEN_MAIN_DB)) return below->xOpen(below, name, file, flags, out_flags);
    ChecksumFile* wrapped = wrapper(file);
    // One whole ChecksumFile further on, in the extra room that szOsFile asks for.
    wrapped->real = reinterpret_cast<sqlite3_file*>(wrapped + 1);
    wrapped->sums = nullptr;
    const int rc = below->xOpen(below, name, wrapped->real, flags, out_flags);
    // SQLite closes whatever has methods, also after a failed open
    wrapped->base.pMethods =
        wrapped->real->pMethods ? methods_for(wrapped->real->pMethods->iVersion) : nullptr;
    return rc;
}

sqlite3_vfs* registered_vfs() {
    // The static's initialiser runs once, even with several threads, so the layer is registered a
    // single time and `ours` lives as long as the program.
    static sqlite3_vfs* const vfs = [] {
        static sqlite3_vfs ours{};
        sqlite3_vfs* below = sqlite3_vfs_find(nullptr);
        // Version 3 would promise the system-call functions, which are not filled in here; a
        // default layer of version 1 keeps us at 1.
        ours.iVersion = std::min(below->iVersion, 2);
        // Room for both structures; with only the default layer's size, opening the real file
        // would write past the allocation.
        ours.szOsFile = int(sizeof(ChecksumFile)) + below->szOsFile;
        ours.mxPathname = below->mxPathname;
        ours.zName = VFS_NAME;
        ours.pAppData = below;
        ours.xOpen = open_file;
        ours.xDelete = [](sqlite3_vfs* v, const char* name, int sync_folder) {
            return default_vfs(v)->xDelete(default_vfs(v), name, sync_folder);
        };
        ours.xAccess = [](sqlite3_vfs* v, const char* name, int flags, int* result) {
            return default_vfs(v)->xAccess(default_vfs(v), name, flags, result);
        };
        ours.xFullPathname = [](sqlite3_vfs* v, const char* name, int size, char* out) {
            return default_vfs(v)->xFullPathname(default_vfs(v), name, size, out);
        };
        ours.xDlOpen = [](sqlite3_vfs* v, const char* name) {
            return default_vfs(v)->xDlOpen(default_vfs(v), name);
        };
        ours.xDlError = [](sqlite3_vfs* v, int size, char* message) {
            default_vfs(v)->xDlError(default_vfs(v), size, message);
        };
        ours.xDlSym = [](sqlite3_vfs* v, void* library, const char* symbol) {
            return default_vfs(v)->xDlSym(default_vfs(v), library, symbol);
        };
        ours.xDlClose = [](sqlite3_vfs* v, void* library) {
            default_vfs(v)->xDlClose(default_vfs(v), library);
        };
        ours.xRandomness = [](sqlite3_vfs* v, int size, char* out) {
            return default_vfs(v)->xRandomness(default_vfs(v), size, out);
        };
        ours.xSleep = [](sqlite3_vfs* v, int microseconds) {
            return default_vfs(v)->xSleep(default_vfs(v), microseconds);
        };
        ours.xCurrentTime = [](sqlite3_vfs* v, double* now) {
            return default_vfs(v)->xCurrentTime(default_vfs(v), now);
        };
        ours.xGetLastError = [](sqlite3_vfs* v, int size, char* message) {
            return default_vfs(v)->xGetLastError(default_vfs(v), size, message);
        };
        // Part of version 2, so SQLite does not call it when the default layer, and with it ours,
        // is of version 1.
        ours.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* now) {
            return default_vfs(v)->xCurrentTimeInt64(default_vfs(v), now);
        };
        // The 0 leaves the default layer as it is: only connections that ask for this name are
        // wrapped.
        sqlite3_vfs_register(&ours, 0);
        return &ours;
    }();
    return vfs;
}

} // namespace

const char* page_checksums_vfs() {
    // Asking for the name is what registers the layer, so call this before opening a database with
    // it.
    return registered_vfs()->zName;
}

void record_pages_written(Db& d, PageChecksums& sums) {
    sqlite3_file* file = nullptr;
    // SQLite answers this request with its own file object for "main", which is the wrapper when
    // the database was opened through this layer.
    if (sqlite3_file_control(d.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !is_wrapped(file))
        throw DbError(QStringLiteral("the copy was not opened through the page checksums layer"));
    // Pages written before this point are not in `sums`, and verify_file refuses such gaps, so
    // attach it before the first write. Its page size must be the database's own.
    wrapper(file)->sums = &sums;
}

} // namespace rf
