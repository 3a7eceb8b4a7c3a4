#pragma once
// The built-in user guide: its sections, the small line markup they are written in, which
// sections each role reads, and the search over the text as the reader sees it.
#include "codes/names.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace rf {

struct GuideSection {
    QString title; // shown in the list and as the heading; links name a section by it
    QString roles; // some of o (owner), k (keeper), c (cashier)
    QString body;  // the markup below
};

// Every section in reading order. The figures it quotes (limits, times, keys) are the
// program's own.
extern const QList<GuideSection> GUIDE;

// The function keys the guide names: the navigation entry a key opens and its number.
struct GuideKey {
    const char16_t* nav_key;
    int number; // 1 for F1
};
// Constant-initialised, because the guide's text (another file's global) reads it while it is
// built, and the order in which files' globals are built differs between compilers.
inline constexpr GuideKey GUIDE_KEYS[] = {
    {u"help", 1}, {u"sale", 2}, {u"buy", 3}, {u"prod", 4}, {u"dash", 5}, {u"rep", 6},
};
// "F2" for the entry "sale"; empty for an entry without a key.
QString guide_key(const QString& nav_key);

// o for the owner, k for the keeper, c for a cashier, o for anything else.
QChar role_letter(const QString& role);

// How a line of the markup is shown. Each line is trimmed first; empty lines are skipped.
//   "## "   heading        ">> target | caption"  link to another section
//   "★ "    tip            "⚠ "  warning          "12) "  step           else  normal
// Inside tips, warnings, steps and normal lines a **run** is bold.
enum class LineKind { heading, link, tip, warning, step, normal };

struct GuideLine {
    LineKind kind = LineKind::normal;
    QString text;          // as shown: without the bold markers; a link's arrow and caption
    QList<TextRange> bold; // the bold runs in `text`
    QString target;        // a link's section title
};

// The body as a reader sees it; a link to a section not among `readable` is left out.
QList<GuideLine> render_body(const QString& body, const QStringList& readable);

// The sections one role reads, rendered once: what the guide page shows and searches.
class Guide {
  public:
    explicit Guide(const QString& role);
    qsizetype size() const { return sections_.size(); }
    const GuideSection& section(qsizetype i) const { return sections_[i]; }
    const QList<GuideLine>& lines(qsizetype i) const { return lines_[i]; }
    QStringList titles() const { return titles_; }
    // The first section of this title, or -1.
    qsizetype index_of(const QString& title) const { return titles_.indexOf(title); }
    // A section's whole text as shown: the title, then one line per rendered line, joined by
    // line breaks. Matches of a search are places in this text.
    const QString& shown_text(qsizetype i) const { return shown_[i]; }
    // The sections whose shown text holds `typed`, folded on both sides, in order; every
    // section when `typed` folds to nothing.
    QList<qsizetype> search(const QString& typed) const;
    // The section that explains the page of a navigation key to this role, or -1. On the sale
    // page of a cashier whose screen is the simple one, the simple screen's section.
    qsizetype section_for_page(const QString& nav_key, bool simple_sale = false) const;

  private:
    QList<GuideSection> sections_;
    QStringList titles_;
    QList<QList<GuideLine>> lines_;
    QStringList shown_;
    QStringList folded_;
};

} // namespace rf
