#include "ledger/money.h"

#include "data/session.h"
#include "data/settings.h"
#include "ledger/labels.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstring>

namespace rf {

namespace {

// Rounds through the shortest exact decimal conversion: to_chars in fixed notation rounds
// the exact binary value half to even and ignores the locale.
double round_to(double v, int digits) {
    if (!std::isfinite(v)) return v;
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    double out = 0;
    std::from_chars(buf, r.ptr, out);
    return out;
}

} // namespace

double round_money(double v) {
    return round_to(v, session().currency.dec);
}

double round_to_digits(double v, int digits) {
    return round_to(v, digits);
}

double money_tolerance() {
    return 0.4 * std::pow(10.0, -session().currency.dec);
}

std::optional<double> to_real(const QString& text) {
    const QString s = text.trimmed();
    QByteArray a;
    a.reserve(s.size());
    for (QChar c : s) {
        if (c.unicode() < 128)
            a.append(char(c.unicode()));
        else if (c.category() == QChar::Number_DecimalDigit)
            a.append(char('0' + c.digitValue()));
        else
            return std::nullopt;
    }
    const char* p = a.constData();
    const char* end = p + a.size();
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
    const QByteArray word = QByteArray(p, int(end - p)).toLower();
    if (word == "inf" || word == "infinity") return neg ? -INFINITY : INFINITY;
    if (word == "nan") return NAN;
    // digits with at most one point, then an optional exponent
    const char* d = p;
    int digits = 0;
    while (d < end && std::isdigit(uchar(*d)))
        ++d, ++digits;
    if (d < end && *d == '.') {
        ++d;
        while (d < end && std::isdigit(uchar(*d)))
            ++d, ++digits;
    }
    if (!digits) return std::nullopt;
    if (d < end && (*d == 'e' || *d == 'E')) {
        ++d;
        if (d < end && (*d == '+' || *d == '-')) ++d;
        if (d == end || !std::isdigit(uchar(*d))) return std::nullopt;
        while (d < end && std::isdigit(uchar(*d)))
            ++d;
    }
    if (d != end) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(p, end, v);
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars leaves v alone here. Out of range is either above 1e308 or below 1e-308,
        // so the order of magnitude of the first significant digit plus the exponent tells
        // overflow from underflow; the exponent's sign alone reads "0.000...1" as infinite.
        const char* e = std::find_if(p, end, [](char c) { return c == 'e' || c == 'E'; });
        const char* point = std::find(p, e, '.');
        const char* first = std::find_if(p, e, [](char c) { return c >= '1' && c <= '9'; });
        long long magnitude = first < point ? point - first - 1 : -(first - point);
        if (e != end) {
            const char* x = e + 1;
            const bool down = *x == '-';
            if (*x == '+' || *x == '-') ++x;
            long long exponent = 0;
            for (; x < end; ++x)
                exponent = std::min(exponent * 10 + (*x - '0'), 1000000LL);
            magnitude += down ? -exponent : exponent;
        }
        v = magnitude < 0 ? 0.0 : INFINITY;
    } else if (r.ec != std::errc()) {
        return std::nullopt;
    }
    return neg ? -v : v;
}

namespace {

// Typed text as to_real reads it: commas and the Arabic decimal separator are points, the
// Arabic thousands separator is dropped.
QString normalise_typed(const QString& s) {
    QString t = s.trimmed();
    t.remove(QChar(0x066C));
    t.replace(QChar(0x066B), QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t;
}

} // namespace

double num(const QString& s) {
    return to_real(normalise_typed(s)).value_or(0.0);
}

std::optional<double> typed_figure(const QString& text, double max) {
    const QString t = normalise_typed(text);
    const auto v = to_real(t);
    if (!v || !std::isfinite(*v) || *v < 0 || *v > max) return std::nullopt;
    // a run of digits after the point is a code that ran into the field, not a figure
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    if (point >= 0 && t.size() - point - 1 > MAX_DECIMALS) return std::nullopt;
    return *v == 0 ? 0.0 : *v; // no negative zero
}

double num(const Value& v) {
    if (v.is_int() || v.is_real()) return v.to_real();
    return num(v.to_text());
}

QString fixed(double v, int digits, bool sep) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    const char* b = buf;
    const char* e = r.ptr;
    const bool neg = *b == '-';
    if (neg) ++b;
    // negative zero, and anything that rounds to zero, shows without a sign
    const bool zero = std::all_of(b, e, [](char c) { return c == '0' || c == '.'; });
    const char* point = std::find(b, e, '.');
    QString out;
    out.reserve(int(e - b) + 8);
    if (neg && !zero) out += QLatin1Char('-');
    const qsizetype int_len = point - b;
    for (qsizetype i = 0; i < int_len; ++i) {
        if (sep && i > 0 && (int_len - i) % 3 == 0) out += QLatin1Char(',');
        out += QLatin1Char(b[i]);
    }
    out += QLatin1String(point, e);
    return out;
}

namespace {

// A value as a real the way the shop's screens convert it; none when it is not a number.
std::optional<double> as_real(const Value& v) {
    if (v.is_int() || v.is_real()) return v.to_real();
    if (v.is_null()) return std::nullopt;
    return to_real(v.to_text());
}

} // namespace

QString format_number(double v, bool sep) {
    if (!std::isfinite(v)) return {};
    QString s = fixed(round_to(v, 3), 3, sep);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    if (s == u"-0") s = QStringLiteral("0");
    return s;
}

QString format_number(const Value& v, bool sep) {
    const auto d = as_real(v);
    if (!d) return v.to_text();
    return format_number(*d, sep);
}

QString format_money(double v, bool sym, bool sep) {
    if (!std::isfinite(v)) return {};
    QString s = fixed(round_money(v), session().currency.dec, sep);
    if (sym) s += QLatin1Char(' ') + session().currency.sym;
    return s;
}

QString format_money(const Value& v, bool sym, bool sep) {
    const auto d = as_real(v);
    if (!d) return v.to_text();
    return format_money(*d, sym, sep);
}

QString format_cell(const Value& v) {
    if (v.is_null()) return {};
    if (!v.is_real()) return v.to_text();
    const double d = v.to_real();
    if (!std::isfinite(d)) return {};
    if (std::trunc(d) == d) return fixed(d, 0, true);
    return fixed(d, std::max(2, session().currency.dec), true);
}

QString left_to_right(const QString& text) {
    return QChar(0x202A) + text + QChar(0x202C);
}

QString keep_figures_left_to_right(const QString& text) {
    // digits of any script, joined by the signs that keep a figure, a date or a time together
    static const QRegularExpression figure(QStringLiteral(
        "[-+\\x{2212}]?\\p{Nd}+(?:[-/:.,\\x{066B}\\x{066C}]\\p{Nd}+)*"));
    const auto is_sign = [](QChar c) { return c == u'-' || c == u'+' || c == QChar(0x2212); };
    QString out;
    qsizetype copied = 0;
    for (auto it = figure.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        qsizetype start = m.capturedStart();
        const qsizetype end = m.capturedEnd();
        const QChar before = start > 0 ? text[start - 1] : QChar();
        // one run already: a figure set apart by the caller, or digits after digits
        if (before == QChar(0x202A) || before == QChar(0x2066) || before.isDigit()) continue;
        // a dash between a word and a number ("ص-2") is no sign
        if (is_sign(text[start]) && before.isLetterOrNumber()) ++start;
        const QStringView run = QStringView(text).mid(start, end - start);
        const bool signed_figure = is_sign(run.front());
        const bool dashed = run.mid(1).contains(u'-');
        if (!signed_figure && !dashed) continue;
        out += QStringView(text).mid(copied, start - copied);
        out += left_to_right(run.toString());
        copied = end;
    }
    if (copied == 0) return text;
    out += QStringView(text).mid(copied);
    return out;
}

QString html_line(const QString& text) {
    return keep_figures_left_to_right(text).toHtmlEscaped();
}

std::pair<double, double> tax_split(double base, const QString& kind,
                                    std::optional<double> rate) {
    const double percent = rate ? *rate : session().tax.on ? session().tax.rate : 0.0;
    if ((kind != SALE && kind != SALES_RETURN) || !(percent > 0)) return {round_money(base), 0.0};
    const double r = percent / 100.0;
    if (session().tax.incl) return {round_money(base), round_money(base - base / (1 + r))};
    const double t = round_money(base * r);
    return {round_money(base + t), t};
}

bool ambiguous_thousands(const QString& text) {
    // the Arabic thousands sign is only ever a thousands sign: num skips it
    const QString t = text.trimmed();
    if (t.contains(u',') && (t.contains(u'.') || t.contains(u'٫'))) return true;
    static const QRegularExpression grouped(QStringLiteral(",\\d{3}(?!\\d)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return grouped.match(t).hasMatch();
}

} // namespace rf
