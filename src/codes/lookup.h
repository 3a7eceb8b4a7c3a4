#pragma once
// The online name lookup: asks the public product database for the name of a manufacturer's
// barcode so that a new product is entered faster. The one piece of work that runs off the
// interface thread; it touches neither the database nor any window.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace rf {

// The public host asked when the setting off_host is absent or empty. The setting holds a host
// (asked over HTTPS), optionally with a port, or a whole base address "http://host:port" or
// "https://host:port" when it says which.
inline const QString OFF_HOST = QStringLiteral("world.openfoodfacts.org");
QString off_host(); // reads the setting: call on the interface thread

// The request address for a code, or none when the code is not an 8, 12, 13 or 14-digit
// barcode or the host setting is not a usable address (then nothing is sent).
std::optional<QUrl> lookup_url(const QString& code, const QString& host);

// The suggested name in an answer body: the name, the brand unless the name already holds it,
// and the pack size. None for anything malformed or unexpected.
std::optional<QString> lookup_name(const QByteArray& body);

// Blocks the calling thread for at most the time-outs (4 seconds to connect and for each read,
// a bounded total); never throws. Any thread may call it, not only the interface thread.
std::optional<QString> lookup_barcode(const QString& code, const QString& host);

// A lookup running on a worker thread; the interface thread polls ready() and then reads name().
// Dropping the object never waits: the worker ends by itself within its time-out and its result
// is discarded.
class NameLookup {
  public:
    explicit NameLookup(const QString& code); // host from off_host(): interface thread only
    NameLookup(const QString& code, const QString& host);
    ~NameLookup();
    NameLookup(const NameLookup&) = delete;
    NameLookup& operator=(const NameLookup&) = delete;

    bool ready() const;
    std::optional<QString> name() const; // none until ready, and when nothing was found

    struct State;

  private:
    std::shared_ptr<State> s_;
};

// Stops every running lookup and waits for the workers to end. Run by itself when the
// application object is destroyed, so no worker outlives the program's Qt objects.
void stop_lookups();

} // namespace rf
