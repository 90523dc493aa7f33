/*
 * Performs one request-response exchange over a TCP socket using blocking waits in 100 ms slices,
 * checking the abort flag and the time-outs between slices. SendRequstAndReciveResponse connects,
 * writes the packet, reads the 5-byte header, has ResponseLength validate it, and then reads
 * exactly that many XML bytes. The received XML and the type are kept in members and reset at the
 * start of each call, so a failed exchange leaves the XML empty.
 */
#include "CryptoServiceConnection.h"

#include "LoginTexts.h"
#include "OperationAbort.h"
#include "CryptoServicePackets.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <limits>

namespace terminal {

namespace {

// Waits are cut into slices so that an abort is seen soon.
constexpr int kSliceMs = 100;

// Converts seconds to milliseconds in 64 bits and caps the result at the int maximum. For example,
// 3000000 s would be 3000000000 ms and becomes 2147483647.
int toMs(unsigned seconds)
{
    const quint64 ms = quint64(seconds) * 1000;
    return ms > quint64(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(ms);
}

} // namespace

CryptoServiceConnection::CryptoServiceConnection(const QString &host, int port, unsigned timeoutForSendInSec,
                                               unsigned timeoutForReciveInSec, const OperationAbort *abort)
    : m_host(host),
      m_port(port),
      m_sendTimeoutMs(toMs(timeoutForSendInSec)),
      m_receiveTimeoutMs(toMs(timeoutForReciveInSec)),
      m_abort(abort)
{
}

bool CryptoServiceConnection::aborted() const
{
    return m_abort && m_abort->isAborted();
}

bool CryptoServiceConnection::SendRequstAndReciveResponse(quint8 expectedPackage, const QByteArray &packet,
                                                         QString *errorMessage)
{
    m_xml.clear();
    m_type = 0;
    const auto failWith = [errorMessage](const QString &text) {
        if (errorMessage)
            *errorMessage = text;
        return false;
    };

    // A dotted IPv4 address only: the service is always on this machine.
    QHostAddress address;
    // Host names are not resolved, so "localhost" or an IPv6 address fails here like an
    // unreachable service.
    if (!address.setAddress(m_host.trimmed()) || address.protocol() != QAbstractSocket::IPv4Protocol
        || m_port <= 0 || m_port > 65535)
        return failWith(logintext::csConnectFailed());

    QTcpSocket socket;
    socket.connectToHost(address, quint16(m_port));
    QElapsedTimer clock;
    clock.start();
    // connectToHost is asynchronous. The loop waits in slices and stops on abort, on the socket
    // falling back to unconnected (for example when refused), or once the send time-out has
    // passed. With a time-out of 0, the first check fails unless the socket is already connected.
    while (socket.state() != QAbstractSocket::ConnectedState) {
        if (aborted() || socket.state() == QAbstractSocket::UnconnectedState || clock.elapsed() >= m_sendTimeoutMs)
            return failWith(logintext::csConnectFailed());
        socket.waitForConnected(kSliceMs);
    }

    bool ok = true;
    QString error;
    socket.write(packet);
    // The clock is restarted, so connecting and writing each get the full send time-out.
    clock.restart();
    while (socket.bytesToWrite() > 0) {
        if (aborted() || socket.state() != QAbstractSocket::ConnectedState || clock.elapsed() >= m_sendTimeoutMs) {
            ok = false;
            error = logintext::csSendFailed();
            break;
        }
        socket.waitForBytesWritten(kSliceMs);
    }

    if (ok) {
        QByteArray header, xml;
        quint32 n = 0;
        // A failed header read and a rejected header both end with the same receive-failure text.
        ok = readExactly(socket, 5, &header);
        if (ok) {
            m_type = quint8(header.at(0));
            n = ResponseLength(header, expectedPackage);
            // ResponseLength returns 0 for any rejected header, so an answer with an empty XML
            // part is refused as well.
            ok = n != 0;
        }
        if (ok)
            ok = readExactly(socket, qint64(n), &xml);
        if (ok)
            m_xml = xml;
        else
            error = logintext::csReceiveFailed();
    }
    // abort closes the socket at once and discards anything unsent. On success the data has
    // already been copied into m_xml.
    socket.abort();
    if (!ok)
        return failWith(error);
    return true;
}

quint32 CryptoServiceConnection::ResponseLength(const QByteArray &header, quint8 expectedPackage)
{
    if (header.size() != 5)
        return 0;
    const quint8 type = quint8(header.at(0));
    if (type != expectedPackage && type != CryptoServicePackets::kErrorReport)
        return 0;
    quint32 n = 0;
    // The length is little-endian. Header bytes 62 10 00 00 00 give type 0x62 and length 16, and
    // 62 00 01 00 00 give length 256.
    for (int i = 0; i < 4; ++i)
        n |= quint32(quint8(header.at(1 + i))) << (8 * i);
    // kMaxResponseBytes is 16 MiB (16777216 bytes); one byte more is rejected like a wrong type.
    return n <= kMaxResponseBytes ? n : 0;
}

bool CryptoServiceConnection::readExactly(QTcpSocket &socket, qint64 size, QByteArray *out)
{
    out->clear();
    QElapsedTimer idle; // the time-out counts from the last bytes received
    idle.start();
    while (out->size() < size) {
        if (socket.bytesAvailable() > 0) {
            // The read is limited to the bytes still missing, so data beyond this frame stays in
            // the socket.
            out->append(socket.read(size - out->size()));
            idle.restart();
            continue;
        }
        // Buffered bytes are consumed before the state is checked, so data that arrived before the
        // peer closed is still read.
        if (aborted() || socket.state() != QAbstractSocket::ConnectedState || idle.elapsed() >= m_receiveTimeoutMs)
            return false;
        socket.waitForReadyRead(kSliceMs);
    }
    return true;
}

} // namespace terminal
