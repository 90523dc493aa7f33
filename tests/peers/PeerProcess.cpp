/*
 * Runs a peer simulator as a child process and reads its standard output line by line. A "port N"
 * line records the listening port, and each "request A B" line appends A, base64-decoded, to the
 * request list and replaces the last info with B. start blocks until the port line arrives, and
 * requests and lastRequestInfo read any new output first.
 */
#include "PeerProcess.h"

#include <QElapsedTimer>

PeerProcess::~PeerProcess()
{
    stop();
}

QString PeerProcess::binaryPath(Kind kind)
{
    return kind == CryptoService ? QStringLiteral(BRONTAL_CRYPTO_SERVICE_SIM) : QStringLiteral(BRONTAL_IDCARD_SIM);
}

bool PeerProcess::start(Kind kind, const QStringList &args)
{
    // Resetting the state lets a restarted peer report only its own port and requests.
    stop();
    m_buffer.clear();
    m_requests.clear();
    m_port = 0;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(binaryPath(kind), QStringList{QStringLiteral("--port"), QStringLiteral("0")} + args);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // Ten seconds at most. A failed wait while the process no longer runs means it exited without
    // announcing a port.
    while (m_port == 0 && clock.elapsed() < 10000) {
        if (!m_process.waitForReadyRead(200) && m_process.state() != QProcess::Running)
            break;
        readOutput();
    }
    if (m_port == 0) {
        m_error = QString::fromLocal8Bit(m_process.readAllStandardError());
        stop();
        return false;
    }
    return true;
}

void PeerProcess::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void PeerProcess::readOutput()
{
    m_buffer += m_process.readAllStandardOutput();
    int nl;
    // A partial line stays in m_buffer until its newline arrives.
    while ((nl = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(nl).trimmed();
        m_buffer.remove(0, nl + 1);
        const QList<QByteArray> parts = line.split(' ');
        if (parts.value(0) == "port") {
            m_port = quint16(parts.value(1).toUInt());
        } else if (parts.value(0) == "request") {
            m_requests.append(QByteArray::fromBase64(parts.value(1)));
            m_lastInfo = QByteArray::fromBase64(parts.value(2));
        }
    }
}

QList<QByteArray> PeerProcess::requests()
{
    // The short wait lets lines the peer just wrote arrive before the list is returned.
    m_process.waitForReadyRead(50);
    readOutput();
    return m_requests;
}

QByteArray PeerProcess::lastRequestInfo()
{
    requests();
    return m_lastInfo;
}
