/*
 * Checks how a barcode becomes a product name: reading the reply, building the address, and the
 * whole request made by NameLookup. The requests go to a small local Server whose answer each test
 * chooses. That server is served by the event loop of the test itself, so a test has to keep the
 * loop turning through poll while it waits. A lookup that fails for whatever reason ends as ready
 * with no name, not as an error.
 */
#include "codes/lookup.h"
#include "data/settings.h"
#include "support/http_server.h"
#include "support/qt_print.h"
#include "support/temp_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

using namespace rf;

namespace {

TEST(LookupName, Answers) {
    struct Case {
        const char* body;
        std::optional<const char*> want;
    };
    // The Arabic name wins unless it is blank. The first brand follows unless the name already
    // contains it in either letter case, and then the quantity. So "Pepsi Cola" with brand "PEPSI"
    // and "1 L" becomes "Pepsi Cola 1 L", and the brands ", x" add nothing because the first is
    // empty. A null field counts as absent, but a brand or quantity of the wrong type rejects the
    // whole reply. The status must be the number 1: 1.0 passes and the text "1" does not.
    const Case cases[] = {
        {R"({"status":1,"product":{"product_name":"Cola","brands":"Pepsi, PepsiCo","quantity":" 330 ml "}})",
         "Cola Pepsi 330 ml"},
        {R"({"status":1,"product":{"product_name":"Pepsi Cola","brands":"PEPSI","quantity":"1 L"}})",
         "Pepsi Cola 1 L"},
        {R"({"status":1,"product":{"product_name_ar":" شاي العروسة ","product_name":"Tea","brands":"العروسة"}})",
         "شاي العروسة"},
        {R"({"status":1,"product":{"product_name_ar":"","product_name":"Tea","brands":", x"}})",
         "Tea"},
        {R"({"status":1,"product":{"product_name":"Tea","product_name_ar":null,"quantity":null}})",
         "Tea"},
        {R"({"status":1.0,"product":{"product_name":"Tea"},"extra":[1,2]})", "Tea"},
        {R"({"status":0,"product":{"product_name":"Tea"}})", std::nullopt},
        {R"({"status":"1","product":{"product_name":"Tea"}})", std::nullopt},
        {R"({"product":{"product_name":"Tea"}})", std::nullopt},
        {R"({"status":1})", std::nullopt},
        {R"({"status":1,"product":{"product_name":"   "}})", std::nullopt},
        {R"({"status":1,"product":{"product_name":42}})", std::nullopt},
        {R"({"status":1,"product":{"product_name":"Tea","brands":["a"]}})", std::nullopt},
        {R"({"status":1,"product":{"product_name":"Tea","quantity":330}})", std::nullopt},
        {R"({"status":1,"product":["Tea"]})", std::nullopt},
        {R"([{"status":1}])", std::nullopt},
        {"<html>not json</html>", std::nullopt},
        {"", std::nullopt},
        {"{\"status\":1,\"product\":{\"product_name\":\"T\xff\xfe\"}}", std::nullopt}, // not UTF-8
    };
    for (const Case& c : cases) {
        const auto got = lookup_name(QByteArray(c.body));
        if (c.want)
            EXPECT_EQ(got, QString::fromUtf8(*c.want)) << c.body;
        else
            EXPECT_EQ(got, std::nullopt) << c.body;
    }
}

TEST(LookupUrl, CodesAndHosts) {
    const QString host = OFF_HOST;
    EXPECT_EQ(
        lookup_url(QStringLiteral(" 5449000000996 "), host),
        QUrl(QStringLiteral("https://world.openfoodfacts.org/api/v2/product/5449000000996.json"
                            "?fields=product_name,product_name_ar,brands,quantity")));
    // With the 13 digits above, the accepted lengths are 8, 12, 13 and 14. The last digit is not
    // tested as a check digit: for 1234567 it would be 0, yet 12345678 passes.
    for (const char* ok : {"12345678", "012345678905", "12345678901231"})
        EXPECT_TRUE(lookup_url(QString::fromLatin1(ok), host)) << ok;
    // Besides wrong lengths and letters, this refuses a code with slashes, which would otherwise
    // change the path of the request.
    for (const char* bad :
         {"12345", "123456789", "544900000099A", "", "5449000000996/../x", "1234567890123456"})
        EXPECT_FALSE(lookup_url(QString::fromLatin1(bad), host)) << bad;

    const QString code = QStringLiteral("5449000000996");
    // A scheme given in the setting is kept, so plain http works for a local server.
    EXPECT_EQ(lookup_url(code, QStringLiteral("http://127.0.0.1:8080"))->toString(),
              u"http://127.0.0.1:8080/api/v2/product/5449000000996.json"
              "?fields=product_name,product_name_ar,brands,quantity");
    // A host without a scheme gets https. The port makes this case worth testing, since a plain
    // URL parser could take the text before the colon for the scheme.
    EXPECT_EQ(lookup_url(code, QStringLiteral("example.org:8443"))->scheme(), u"https");
    // Only http or https with a host and an optional port is accepted. A user name, path or query
    // in the host is refused, not dropped.
    for (const char* bad : {"ftp://example.org", "https://user:pw@example.org", "example.org/x",
                            "https://example.org/?a=1", "", "http://", "file:///etc/passwd"})
        EXPECT_FALSE(lookup_url(code, QString::fromLatin1(bad))) << bad;
}

using rf::test::Server;

// Polls the way the new-product dialog does, keeping the test's server served meanwhile.
std::optional<QString> poll(NameLookup& l) {
    QElapsedTimer t;
    t.start();
    // Each turn handles events for at most 20 ms. Sleeping here instead would stop the server from
    // answering, as it lives in this thread. The limit of 60 seconds keeps a stuck lookup from
    // hanging the run.
    while (!l.ready() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(l.ready()) << "the lookup never finished";
    return l.name();
}

const QString CODE = QStringLiteral("5449000000996");
// The brand equals the name, so the expected result is "Coca-Cola 330 ml" with the brand left out.
const QByteArray GOOD =
    R"({"status":1,"product":{"product_name":"Coca-Cola","brands":"Coca-Cola","quantity":"330 ml"}})";

TEST(Lookup, AsksWithTheExactRequestAndReadsTheName) {
    Server srv(Server::answer(200, GOOD));
    NameLookup l(CODE, srv.base());
    EXPECT_EQ(poll(l), u"Coca-Cola 330 ml");
    const QList<QByteArray> lines = srv.request.split('\n');
    ASSERT_FALSE(lines.isEmpty());
    // Splitting at the line feed leaves a carriage return at the end of the line, which trimmed
    // removes.
    EXPECT_EQ(lines[0].trimmed(),
              "GET "
              "/api/v2/product/"
              "5449000000996.json?fields=product_name,product_name_ar,brands,quantity HTTP/1.1");
    EXPECT_TRUE(srv.request.contains("\r\nUser-Agent: Rafoun-POS/1.0\r\n"))
        << srv.request.constData();
}

TEST(Lookup, HostileOrFailingServersGiveNoName) {
    struct Case {
        const char* what;
        Server::Reply reply;
    };
    // The reply is valid JSON with a usable name, so only its size of over 2 MiB can be the reason
    // for refusing it.
    QByteArray huge = R"({"status":1,"product":{"product_name":"Tea","brands":")";
    huge += QByteArray(2 * 1024 * 1024, 'x') + "\"}}";
    const Case cases[] = {
        {"not found", Server::answer(404, GOOD)},
        {"server error", Server::answer(500, GOOD)},
        {"not json", Server::answer(200, "<html><body>maintenance</body></html>")},
        {"huge", Server::answer(200, huge)},
        {"huge, no length",
         [huge](QTcpSocket* s) {
             s->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + huge);
             s->disconnectFromHost();
         }},
        {"cut off",
         [](QTcpSocket* s) {
             s->write("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"status\":1,");
             s->disconnectFromHost();
         }},
        {"garbage",
         [](QTcpSocket* s) {
             s->write(QByteArray(3000, '\x01'));
             s->disconnectFromHost();
         }},
        {"closed at once", [](QTcpSocket* s) { s->abort(); }},
        {"never answers", [](QTcpSocket*) {}},
    };
    // Each case gets its own server, so the connection count belongs to that case alone. The two
    // error statuses carry a good body to prove that the status decides. The silent server ends
    // only through the lookup's own time limit, which must stay below the 60 seconds of poll.
    for (const Case& c : cases) {
        Server srv(c.reply);
        NameLookup l(CODE, srv.base());
        EXPECT_EQ(poll(l), std::nullopt) << c.what;
        EXPECT_GE(srv.connections, 1) << c.what; // a dropped connection is retried once
    }
}

TEST(Lookup, CodesThatAreNoBarcodeSendNothing) {
    Server srv(Server::answer(200, GOOD));
    for (const char* code : {"12345", "ABC12345", "", "123456789"}) {
        NameLookup l(QString::fromLatin1(code), srv.base());
        EXPECT_TRUE(l.ready()) << code; // at once, before any poll
        EXPECT_EQ(l.name(), std::nullopt);
        EXPECT_EQ(lookup_barcode(QString::fromLatin1(code), srv.base()), std::nullopt);
    }
    // A connection made by mistake would be noticed by the server only once events are handled, so
    // the count is read after that.
    QCoreApplication::processEvents();
    EXPECT_EQ(srv.connections, 0);
}

TEST(Lookup, DroppedLookupsEndByThemselves) {
    // the dialog closes while the server keeps silent: nothing waits, nothing crashes, and
    // stopping at exit ends the worker promptly
    Server srv([](QTcpSocket*) {});
    {
        // The inner block destroys the lookup while its request is still unanswered. The short
        // turn of the event loop before that lets the request get under way.
        NameLookup l(CODE, srv.base());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    stop_lookups();
    // the next lookup starts fresh and still works
    Server good(Server::answer(200, GOOD));
    NameLookup l(CODE, good.base());
    EXPECT_EQ(poll(l), u"Coca-Cola 330 ml");
}

// The host setting is read from the store, so these tests need a temporary one.
class LookupHost : public test::TempStore {};

TEST_F(LookupHost, HostComesFromTheSetting) {
    EXPECT_EQ(off_host(), OFF_HOST);
    // A setting of blanks counts as not set.
    put(QStringLiteral("off_host"), QStringLiteral("  "));
    EXPECT_EQ(off_host(), OFF_HOST);
    Server srv(Server::answer(200, GOOD));
    put(QStringLiteral("off_host"), srv.base());
    // Without a host argument the lookup takes the one from the setting, which therefore has to be
    // stored first.
    NameLookup l(CODE);
    EXPECT_EQ(poll(l), u"Coca-Cola 330 ml");
}

} // namespace
