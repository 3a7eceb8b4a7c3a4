#pragma once
// Questions asked in the middle of an operation (the owner's approval, "continue?", a choice,
// a confirmation, a file to open). The screens answer them with dialogs; tests answer them
// from a script. Core operations take an Ask& and never open a window themselves.
#include "data/tone.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace rf {

struct Choice {
    QString label;
    Tone tone = Tone::plain; // how the option's button stands out
};

struct Ask {
    virtual ~Ask() = default;
    virtual void warn(const QString& title, const QString& text) = 0;
    virtual void error(const QString& title, const QString& text) = 0;
    virtual void info(const QString& title, const QString& text) = 0;
    virtual bool yes_no(const QString& title, const QString& text) = 0;
    // yes / no / cancel: true, false, or none for cancel
    virtual std::optional<bool> yes_no_cancel(const QString& title, const QString& text) = 0;
    // index of the chosen option, none when the question was closed
    virtual std::optional<int> choose(const QString& title, const QString& text,
                                      const QList<Choice>& options) = 0;
    // masked entry; none when cancelled
    virtual std::optional<QString> password(const QString& title, const QString& prompt) = 0;
    // plain text entry; none when cancelled
    virtual std::optional<QString> text(const QString& title, const QString& prompt,
                                        const QString& initial = {}) = 0;
    // a file to open, filtered by a dialog filter such as "قواعد البيانات (*.db)"; none when
    // cancelled
    virtual std::optional<QString> open_file(const QString& title, const QString& dir,
                                             const QString& filter) = 0;
    // a file to write, proposing `proposed`; none when cancelled
    virtual std::optional<QString> save_file(const QString& title, const QString& proposed,
                                             const QString& filter) {
        (void)title, (void)proposed, (void)filter;
        return std::nullopt;
    }
};

// A refusal: an operation the shop's rules do not allow. Carries its ready Arabic message;
// screens show it in a warning box titled "تنبيه".
struct Refusal : std::exception {
    explicit Refusal(QString message) : msg(std::move(message)), utf8(msg.toUtf8()) {}
    const char* what() const noexcept override { return utf8.constData(); }
    QString msg;
    QByteArray utf8;
};

}  // namespace rf
