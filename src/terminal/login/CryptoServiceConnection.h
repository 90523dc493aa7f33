#pragma once
// One exchange with the local crypto service: connect, send one request packet, read
// one response packet (type byte, little-endian length, XML), close. Blocking, bounded
// by the two time-outs; usable from any thread.

#include <QByteArray>
#include <QString>

class QTcpSocket;

namespace terminal {

class OperationAbort;

class CryptoServiceConnection
{
public:
    // `abort` (may be null) ends a waiting exchange early, as a failure.
    CryptoServiceConnection(const QString &host, int port, unsigned timeoutForSendInSec,
                           unsigned timeoutForReciveInSec, const OperationAbort *abort = nullptr);

    // The response must carry `expectedPackage` or the error-report type 0x60, and a
    // length other than 0. False with the Russian text on any failure.
    bool SendRequstAndReciveResponse(quint8 expectedPackage, const QByteArray &packet, QString *errorMessage);

    QByteArray XmlBufferFromCS() const { return m_xml; }
    int SizeXmlBufferFromCS() const { return m_xml.size(); }
    quint8 PackageType() const { return m_type; }

    // The 5-byte header (type, little-endian length) of a response to `expectedPackage`:
    // its XML length, or 0 when the header is not acceptable (wrong type, empty, or
    // larger than any answer of the service, which would have us buffer gigabytes).
    static constexpr quint32 kMaxResponseBytes = 16u << 20;
    static quint32 ResponseLength(const QByteArray &header, quint8 expectedPackage);

private:
    bool readExactly(QTcpSocket &socket, qint64 size, QByteArray *out);
    bool aborted() const;

    QString m_host;
    int m_port;
    int m_sendTimeoutMs;
    int m_receiveTimeoutMs;
    const OperationAbort *m_abort;
    QByteArray m_xml;
    quint8 m_type = 0;
};

} // namespace terminal
