#pragma once
// An Ask that answers from a script and records every question, for tests of operations that
// ask in the middle.
#include "data/ask.h"

#include <QVariant>
#include <deque>

namespace rf::test {

struct Asked {
    QString kind;  // warn, error, info, yes_no, yes_no_cancel, choose, password, text, open_file
    QString title;
    QString text;
};

class ScriptAsk : public Ask {
public:
    // Answers are taken in order by the questions that need one; a question with no answer
    // left gets "no" / none.
    std::deque<QVariant> answers;
    QList<Asked> asked;

    void warn(const QString& t, const QString& x) override { asked << Asked{QStringLiteral("warn"), t, x}; }
    void error(const QString& t, const QString& x) override { asked << Asked{QStringLiteral("error"), t, x}; }
    void info(const QString& t, const QString& x) override { asked << Asked{QStringLiteral("info"), t, x}; }
    bool yes_no(const QString& t, const QString& x) override {
        asked << Asked{QStringLiteral("yes_no"), t, x};
        return next().toBool();
    }
    std::optional<bool> yes_no_cancel(const QString& t, const QString& x) override {
        asked << Asked{QStringLiteral("yes_no_cancel"), t, x};
        const QVariant v = next();
        if (!v.isValid()) return std::nullopt;
        return v.toBool();
    }
    std::optional<int> choose(const QString& t, const QString& x, const QList<Choice>&) override {
        asked << Asked{QStringLiteral("choose"), t, x};
        const QVariant v = next();
        if (!v.isValid()) return std::nullopt;
        return v.toInt();
    }
    std::optional<QString> password(const QString& t, const QString& x) override {
        asked << Asked{QStringLiteral("password"), t, x};
        return text_answer();
    }
    std::optional<QString> text(const QString& t, const QString& x, const QString&) override {
        asked << Asked{QStringLiteral("text"), t, x};
        return text_answer();
    }
    // the file dialogs record where they would start: the folder, or the file proposed in it
    std::optional<QString> open_file(const QString& t, const QString& dir,
                                     const QString&) override {
        asked << Asked{QStringLiteral("open_file"), t, dir};
        return text_answer();
    }
    std::optional<QString> save_file(const QString& t, const QString& proposed,
                                     const QString&) override {
        asked << Asked{QStringLiteral("save_file"), t, proposed};
        return text_answer();
    }

    // The last question of a kind, or an empty record.
    Asked last(const QString& kind = {}) const {
        for (qsizetype i = asked.size() - 1; i >= 0; --i)
            if (kind.isEmpty() || asked[i].kind == kind) return asked[i];
        return {};
    }

private:
    QVariant next() {
        if (answers.empty()) return {};
        QVariant v = answers.front();
        answers.pop_front();
        return v;
    }
    std::optional<QString> text_answer() {
        const QVariant v = next();
        if (!v.isValid()) return std::nullopt;
        return v.toString();
    }
};

}  // namespace rf::test
