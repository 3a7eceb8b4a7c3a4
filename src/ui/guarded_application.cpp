/*
 * Catches whatever an event handler throws, turns it into a readable detail by its type, and
 * queues an error message for the next pass of the event loop.
 */
#include "ui/guarded_application.h"

#include "data/ask.h"
#include "data/db.h"
#include "ui/ask_dialogs.h"

#include <QTimer>

namespace rf {

namespace {

// Shown once the event that failed has unwound, never from inside it.
void report_later(const QString& detail) {
    QTimer::singleShot(0, qApp, [detail] {
        DialogAsk(QApplication::activeWindow())
            .error(QStringLiteral("خطأ"),
                   QStringLiteral("لم تكتمل العملية الأخيرة بسبب خطأ، والبرنامج مستمر.\n") +
                       detail);
    });
}

} // namespace

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Refusal& e) {
        report_later(e.msg);
    } catch (const DbError& e) {
        report_later(explain_db_error(e));
    } catch (const std::exception& e) {
        report_later(QString::fromUtf8(e.what()));
    } catch (...) {
        report_later({});
    }
    // Reached only after an exception; the event is reported as not handled. The specific handlers
    // must stay ahead of the general ones.
    return false;
}

} // namespace rf
