#pragma once
// A plain HTTP server on the loopback address for tests of network code; each test says how
// it answers.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace rf::test {

// A plain HTTP server on the loopback address; each test says how it answers.
class Server {
  public:
    using Reply = std::function<void(QTcpSocket*)>;
    explicit Server(Reply reply) : reply_(std::move(reply)) {
        QObject::connect(&srv_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = srv_.nextPendingConnection()) {
                ++connections;
                auto* buf = new QByteArray;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buf] {
                    *buf += s->readAll();
                    const qsizetype end = buf->indexOf("\r\n\r\n");
                    if (end < 0) return;
                    request = buf->left(end);
                    buf->clear();
                    reply_(s);
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, [s, buf] {
                    delete buf;
                    s->deleteLater();
                });
            }
        });
        srv_.listen(QHostAddress::LocalHost);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(srv_.serverPort()); }

    static Reply answer(int status, const QByteArray& body) {
        return [status, body](QTcpSocket* s) {
            s->write("HTTP/1.1 " + QByteArray::number(status) +
                     " X\r\nContent-Type: application/json\r\n"
                     "Content-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
        };
    }

    int connections = 0;
    QByteArray request;

  private:
    QTcpServer srv_;
    Reply reply_;
};

} // namespace rf::test
