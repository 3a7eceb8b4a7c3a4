#pragma once
// Proof that a copy on disk holds exactly the pages written into it. The copy is written through
// a thin SQLite file layer of ours that keeps a checksum of every page on its way to the
// operating system; afterwards the file is read back in large blocks and compared page by page.
// That costs a small part of reading the copy again as a database.
#include <QString>
#include <QtGlobal>
#include <vector>

namespace rf {

class Db;
struct DbError;

// The error of every copy refused by a check: "النسخة لم تنجح في فحص السلامة" and why.
DbError failed_copy_check(const QString& detail = {});

// Fletcher-style sums of a page's 32-bit words. Not a security function, but exact: neither sum
// wraps for pages up to 64 KB, so a change of one or two words always shows.
struct PageSum {
    quint64 words = 0;    // the sum of the words
    quint64 weighted = 0; // each word times its distance from the page's end
    bool operator==(const PageSum&) const = default;
};
PageSum page_sum(const char* page, int page_size);

// The sums of a file's pages by page number (from 1); a page written again replaces its sum.
class PageChecksums {
  public:
    explicit PageChecksums(int page_size);
    int page_size() const { return page_size_; }
    qint64 page_count() const { return qint64(sums_.size()); }
    void record(qint64 page_number, const char* page);
    // A page whose content is not known (it could not be read back): the check refuses it
    // unless it is written again.
    void forget(qint64 page_number);
    // The file was cut at `size` bytes: the pages from there on are gone.
    void forget_from(qint64 size);
    // Reads `file` back and throws failed_copy_check unless it is an SQLite file of exactly the
    // recorded pages, each as it was written.
    void verify_file(const QString& file) const;

  private:
    int page_size_;
    std::vector<PageSum> sums_;
    std::vector<bool> known_;
};

// The page size an SQLite file's header gives, 0 when the bytes are not such a header.
int header_page_size(const char* header, qsizetype size);

// The name of the file layer that keeps checksums: registered on first use and never the
// default; every call goes on to the default layer (the Windows one too). A copy is opened with
// Db(path, false, page_checksums_vfs()) and then handed its record with record_pages_written.
const char* page_checksums_vfs();
// From now on every page written to the main file of `d` goes into `sums`, which must outlive
// `d`. DbError when `d` was not opened through page_checksums_vfs().
void record_pages_written(Db& d, PageChecksums& sums);

// Copies the SQLite file `from` into a new `to` in large blocks and returns the sums of its
// pages as they were read. DbError with the reason when a file cannot be read or written or
// `from` is not an SQLite file.
PageChecksums copy_database_file(const QString& from, const QString& to);

} // namespace rf
