/*
 * Speaks to a server over a bare TCP socket, so a test decides on each byte that is sent. Bytes
 * that arrive are collected in one buffer, from which readAnswer cuts whole answers; what follows
 * an answer stays there for the next call. connectTo must come before send, readAnswer and
 * waitForClose, which use the socket without a check.
 */
#include "raw_http.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <QHostAddress>

bool RawHttp::connectTo(quint16 port)
{
    _socket = std::make_unique<QTcpSocket>();
    _socket->connectToHost(QHostAddress::LocalHost, port);
    return _socket->waitForConnected(5000);
}

void RawHttp::send(const QByteArray &bytes)
{
    _socket->write(bytes);
    _socket->waitForBytesWritten(5000);
}

bool RawHttp::isOpen() const
{
    return _socket && _socket->state() == QAbstractSocket::ConnectedState;
}

QByteArray RawHttp::readAnswer(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const qsizetype end = _buffer.indexOf("\r\n\r\n");
        if (end >= 0) {
            qint64 length = 0;
            for (const QByteArray &line : _buffer.left(end).split('\n')) {
                // The name has 15 characters with its colon. trimmed() also drops the carriage
                // return left by the split. Without this header the length stays 0.
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            // The 4 is the blank line's "\r\n\r\n" between headers and body.
            if (_buffer.size() >= end + 4 + length) {
                const QByteArray answer = _buffer.left(end + 4 + length);
                _buffer.remove(0, answer.size());
                return answer;
            }
        }
        if (_socket->state() != QAbstractSocket::ConnectedState && _socket->bytesAvailable() == 0)
            break;
        if (_socket->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            _buffer += _socket->readAll();
    }
    // Reached on close or time-out: whatever has arrived is handed over, possibly part of an
    // answer or nothing.
    _buffer += _socket->readAll();
    const QByteArray rest = _buffer;
    _buffer.clear();
    return rest;
}

bool RawHttp::waitForClose(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (_socket->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        // Reading on keeps late bytes for a following readAnswer.
        if (_socket->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            _buffer += _socket->readAll();
    }
    return _socket->state() != QAbstractSocket::ConnectedState;
}

int RawHttp::status(const QByteArray &answer)
{
    if (!answer.startsWith("HTTP/1."))
        return 0;
    return answer.mid(9, 3).toInt();
}

QByteArray RawHttp::body(const QByteArray &answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}
