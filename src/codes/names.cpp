#include "codes/names.h"

#include "codes/catalogue.h"

#include "codes/codes.h"
#include "ledger/money.h"

#include <QRegularExpression>
#include <cmath>

namespace rf {

namespace {

bool name_separator(QChar c) {
    const char16_t u = c.unicode();
    // Arabic and most other letters are no space: answered without the character tables
    if (u >= 0x100 && u < 0x1680) return false;
    return c.isSpace() || u == u'_' || u == u'-' || u == u'/';
}

} // namespace

namespace {

// Feeds `out` the characters of a name as duplicates are compared: every run of blanks,
// underscores, hyphens and slashes one blank, none at the ends, letters lower case one for
// one, and only "أ", "إ", "ة", "ى" folded ("آ" and diacritics keep their meaning).
template <class Out> void folded_name(const QString& s, Out&& out) {
    bool gap = false, started = false;
    for (const QChar c : s) {
        if (name_separator(c)) {
            gap = true;
            continue;
        }
        if (gap && started) out(u' ');
        gap = false;
        started = true;
        const char16_t u = c.toLower().unicode();
        out(u == u'أ' || u == u'إ' ? u'ا' : u == u'ة' ? u'ه' : u == u'ى' ? u'ي' : u);
    }
}

} // namespace

QString fold_name(const QString& s) {
    QString t;
    t.reserve(s.size());
    folded_name(s, [&t](char16_t c) { t += QChar(c); });
    return t;
}

uint name_key(const QString& name) {
    uint hash = 2166136261u; // FNV-1a over the folded characters
    folded_name(name, [&hash](char16_t c) { hash = (hash ^ c) * 16777619u; });
    return hash;
}

QString fold_name(const Value& v) {
    return fold_name(v.to_text());
}

namespace {

// Feeds `out` each character of `s` as a search compares it, with the position in `s` it came
// from; the characters a search ignores (diacritics, tatweel) give nothing.
template <class Out> void fold_for_search(const QString& s, Out&& out) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const char16_t u = c.unicode();
        if (u < 0x80) { // most codes and every separator: no table needed
            out(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u, i);
            continue;
        }
        if ((u >= 0x064B && u <= 0x065F) || u == 0x0670 || u == 0x0640) continue;
        switch (u) {
        case u'أ':
        case u'إ':
        case u'آ':
        case u'ٱ':
            out(u'ا', i);
            continue;
        case u'ة':
            out(u'ه', i);
            continue;
        case u'ى':
        case u'ئ':
            out(u'ي', i);
            continue;
        case u'ؤ':
            out(u'و', i);
            continue;
        default:
            break;
        }
        if (u >= 0x0600 && u <= 0x06FF) { // Arabic letters have no case
            out(u >= 0x0660 && u <= 0x0669   ? char16_t(u'0' + (u - 0x0660))
                : u >= 0x06F0 && u <= 0x06F9 ? char16_t(u'0' + (u - 0x06F0))
                                             : u,
                i);
            continue;
        }
        const int digit = c.digitValue();
        out(digit >= 0 ? char16_t(u'0' + digit) : c.toLower().unicode(), i);
    }
}

} // namespace

QString search_fold(const QString& s) {
    QString out(s.size(), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    qsizetype n = 0;
    fold_for_search(s, [to, &n](char16_t c, qsizetype) { to[n++] = c; });
    out.truncate(n);
    return out;
}

FoldedText search_fold_with_origins(const QString& s) {
    FoldedText f;
    f.text.reserve(s.size());
    f.origin.reserve(s.size());
    fold_for_search(s, [&f](char16_t c, qsizetype from) {
        f.text += QChar(c);
        f.origin.append(from);
    });
    return f;
}

QList<TextRange> find_folded(const QString& text, const QString& typed) {
    QList<TextRange> found;
    const QString needle = search_fold(typed);
    if (needle.isEmpty()) return found;
    const FoldedText hay = search_fold_with_origins(text);
    for (qsizetype at = hay.text.indexOf(needle); at >= 0;
         at = hay.text.indexOf(needle, at + needle.size())) {
        const qsizetype start = hay.origin[at];
        const qsizetype after = at + needle.size();
        // the marks that follow the last letter belong to it
        const qsizetype end = after < hay.origin.size() ? hay.origin[after] : text.size();
        found.append({start, end - start});
    }
    return found;
}

QString clean_code(const QString& code) {
    QString out;
    out.reserve(code.size());
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        if (u == 0x200B || u == 0x200C || u == 0x200D || u == 0x200E || u == 0x200F ||
            u == 0x061C || u == 0xFEFF || u == 0x2066 || u == 0x2067 || u == 0x2068 ||
            u == 0x2069 || u == 0x202A || u == 0x202B || u == 0x202C || u == 0x202D || u == 0x202E)
            continue;
        out += c;
    }
    return with_ascii_digits(out).trimmed();
}

QString clean_unit(const QString& unit) {
    const QString t = unit.trimmed();
    static const QStringList grams = {u"غرام"_qs, u"جم"_qs,    u"g"_qs,     u"gm"_qs,
                                      u"gram"_qs, u"grams"_qs, u"جرامات"_qs};
    return grams.contains(t, Qt::CaseInsensitive) ? u"جرام"_qs : t;
}

std::optional<QString> same_name(const QString& name, std::optional<qint64> skip_id) {
    // Folding is not expressible in SQL, so the comparison runs over the whole catalogue: the
    // one in memory when a screen keeps it, else the table.
    const QString want = fold_name(name);
    if (const Catalogue* in_memory = kept_catalogue()) {
        const ProductRow* p = in_memory->product_named(name, skip_id);
        return p ? std::optional<QString>(p->name) : std::nullopt;
    }
    for (const Row& r : qr(QStringLiteral("select id, name from products order by id"))) {
        if (skip_id && r[0].to_int() == *skip_id) continue;
        const QString n = r[1].to_text();
        if (fold_name(n) == want) return n;
    }
    return std::nullopt;
}

double def_minq() {
    // Read with qr rather than get(), so a caller may ask inside its transaction.
    const Value v = one(qr(QStringLiteral("select v from settings where k = 'minq_def'")));
    const auto d = to_real(v.to_text());
    return d && std::isfinite(*d) ? *d : 5.0;
}

} // namespace rf
