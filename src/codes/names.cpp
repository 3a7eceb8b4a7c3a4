#include "codes/names.h"

#include "ledger/money.h"

#include <QRegularExpression>
#include <cmath>

namespace rf {

QString _norm(const QString& s) {
    static const QRegularExpression seps(QStringLiteral("[\\s_\\-/]+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QString t = s;
    t.replace(seps, QStringLiteral(" "));
    t = t.trimmed().toLower();
    // Only these letters are folded: "آ" and diacritics keep their meaning.
    t.replace(u'أ', u'ا').replace(u'إ', u'ا').replace(u'ة', u'ه').replace(u'ى', u'ي');
    return t;
}

QString _norm(const Value& v) {
    return _norm(v.to_text());
}

QString search_fold(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if ((u >= 0x064B && u <= 0x065F) || u == 0x0670 || u == 0x0640) continue;
        switch (u) {
        case u'أ': case u'إ': case u'آ': case u'ٱ': out += u'ا'; continue;
        case u'ة': out += u'ه'; continue;
        case u'ى': case u'ئ': out += u'ي'; continue;
        case u'ؤ': out += u'و'; continue;
        default: break;
        }
        const int digit = c.digitValue();
        if (digit >= 0 && u > 0x7f) {
            out += QChar(u'0' + digit);
            continue;
        }
        out += c.toLower();
    }
    return out;
}

std::optional<QString> same_name(const QString& name, std::optional<qint64> skip_id) {
    // Folding is not expressible in SQL, so the comparison runs over the whole catalogue.
    const QString want = _norm(name);
    for (const Row& r : qr(QStringLiteral("select id, name from products order by id"))) {
        if (skip_id && r[0].to_int() == *skip_id) continue;
        const QString n = r[1].to_text();
        if (_norm(n) == want) return n;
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
