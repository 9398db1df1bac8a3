#pragma once

#include <QByteArray>
#include <QTcpSocket>

#include <memory>

// A plain TCP client for requests no HTTP library sends: lying lengths,
// half-sent bodies, upgrades, many idle connections.
class RawHttp
{
public:
    // Connects to 127.0.0.1:port (false when that fails within 5 s).
    bool connectTo(quint16 port);
    void send(const QByteArray &bytes);
    // Reads until one whole answer (status line, headers, Content-Length
    // body) is in, the peer closes, or `timeoutMs` passes.
    QByteArray readAnswer(int timeoutMs = 10000);
    // Waits until the peer closes the connection; false after `timeoutMs`.
    bool waitForClose(int timeoutMs);
    bool isOpen() const;

    // The status of an answer ("HTTP/1.1 413 ..." gives 413), 0 when none.
    static int status(const QByteArray &answer);
    // The answer's body after the blank line.
    static QByteArray body(const QByteArray &answer);

private:
    std::unique_ptr<QTcpSocket> _socket;
    QByteArray _buffer;
};
