#pragma once
// What the document fuzz targets check of the HTML they get: user text never adds markup.
#include "fuzz_check.h"

// The text with every character that could open or close markup replaced by a harmless one of
// the same length: a document built from it has exactly the markup of the hostile one.
inline QString defused(const QString& s) {
    QString out = s;
    for (QChar& c : out)
        if (c == u'<' || c == u'>' || c == u'&' || c == u'"' || c == u'\'') c = u'x';
    return out;
}

// Every "&" starts a character reference, so no "&" of user text went through raw.
inline bool ampersands_are_references(const QString& html) {
    for (qsizetype i = html.indexOf(u'&'); i >= 0; i = html.indexOf(u'&', i + 1)) {
        qsizetype j = i + 1;
        if (j < html.size() && html[j] == u'#') ++j;
        const qsizetype start = j;
        while (j < html.size() && j - start < 10 && html[j].unicode() < 128 &&
               html[j].isLetterOrNumber())
            ++j;
        if (j == start || j >= html.size() || html[j] != u';') return false;
    }
    return true;
}

// The two pages have the same markup characters.
inline bool same_markup(const QString& hostile, const QString& harmless, bool single_quotes) {
    for (const char16_t c : {u'<', u'>', u'"', u'\''}) {
        if (c == u'\'' && !single_quotes) continue;
        if (hostile.count(QChar(c)) != harmless.count(QChar(c))) return false;
    }
    return true;
}

// The fuzz input cut into fields at newlines; missing fields are empty.
inline QString field(const QStringList& fields, int i) {
    return i < fields.size() ? fields[i] : QString();
}
