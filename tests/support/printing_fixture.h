#pragma once
// A fresh shop whose printing goes nowhere real: temporary pages in the test's folder, no
// Windows program folders, and a search path holding only fake programs that write down the
// arguments they were started with.
#include "printing/invoice_doc.h"
#include "support/temp_store.h"

#include <QStringList>
#include <QVariant>
#include <optional>

namespace rf::test {

struct Line {
    QString name;
    double qty;
    double price;
};

class PrintStore : public TempStore {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A fake program `name` in `dir` (name.exe on Windows) that records its arguments, one a
    // line, in record(name). Not a program at all when `runnable` is false. Returns its path.
    QString fake_exe(const QString& folder, const QString& name, bool runnable = true);
    QString record(const QString& name) const;
    // Removes a fake program; waits while it still runs (Windows keeps a running program's
    // file). False when it is still there after a few seconds.
    static bool remove_program(const QString& dir, const QString& name);
    // The arguments a fake program was started with; waits for the detached process to
    // write them. None when it never ran.
    std::optional<QStringList> started(const QString& name, int wait_ms = 20000) const;

    // A party, a product per line, and the invoice's header and lines, as posting stores them.
    qint64 add_party(const QString& kind, const QString& name, double bal);
    qint64 add_inv(const InvRecord& head, const std::vector<Line>& lines);

    QString bin;          // the only folder on the search path
    QByteArray real_path; // the search path the tests were started with

  private:
    QList<QPair<const char*, std::optional<QByteArray>>> saved_env_;
    QVariantList saved_html_classes_; // Windows: the associations of .html before the test
};

// The file of a program `name` in `dir`: with ".exe" on Windows, as the system looks it up.
QString program_path(const QString& dir, const QString& name);

// Text of a file as UTF-8.
QString read_text(const QString& file);

} // namespace rf::test
