// ID-card signing against the ID-card service simulator: the request, the card's
// signature, the service's answers and errors, and cancelling a signing that waits.
#include "PeerProcess.h"
#include "TestPki.h"
#include "login/DefaultCertificateSource.h"
#include "login/CryptoError.h"
#include "login/LoginTexts.h"
#include "login/SignatureEngine.h"
#include "service/NetworkWorker.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace terminal;

namespace {

// Binds a loopback socket to a port the system chooses, reads that port and closes the socket, so
// a connection to the returned port normally finds no listener and is refused.
quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// Builds the simulator's signing endpoint on the loopback address for the given port.
QString cardUrl(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1/sign_kta_cms").arg(port);
}

// The signature text, or the error's message.
QString signWith(const QString &url, const QByteArray &text, int *providerType = nullptr)
{
    // Only the reader URL is set; every other SignatureSettings field keeps its default.
    SignatureSettings s;
    s.IdCardReaderURL = url;
    SignatureEngine engine(s);
    QString signature;
    int type = 0;
    // SignByIDCard reports failure by throwing CryptoError. Catching it turns every failure into a
    // string with the "error: " prefix, so a signature and an expected error can both be checked
    // with one QCOMPARE.
    try {
        engine.SignByIDCard(text, &signature, &type, 0);
    } catch (const CryptoError &e) {
        return QStringLiteral("error: ") + e.message();
    }
    // The provider type is written only on success; on error the caller's variable keeps its
    // earlier value.
    if (providerType)
        *providerType = type;
    return signature;
}

} // namespace

// Each test starts its own simulator in a PeerProcess, so no state carries over between tests
// except the key folder and the card identity made once in initTestCase.
class TestIdCard : public QObject
{
    Q_OBJECT

    TestPki pki;
    // Folder passed to the simulator with --keys. It holds card.crt and card.key, and it is
    // removed when the test object is destroyed.
    QTemporaryDir keys;
    // The card's identity issued by the test authority. Its certificate DER is what each CMS's
    // signer certificate is compared with.
    TestIdentity card;

    // Starts the simulator with the key folder plus any extra flags. On failure the peer's error
    // text is logged, because the caller's QVERIFY would only show false.
    bool startService(PeerProcess &peer, const QStringList &extra = {})
    {
        const bool ok = peer.start(PeerProcess::IdCardService, QStringList{QStringLiteral("--keys"), keys.path()} + extra);
        if (!ok)
            qWarning("card service: %s", qPrintable(peer.errorText()));
        return ok;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(keys.isValid());
        TestCertSpec wanted;
        wanted.subject = {{"CN", "Держатель карты"}};
        card = pki.issue(wanted);
        QVERIFY(TestPki::writeFile(keys.filePath(QStringLiteral("card.crt")), card.certPem()));
        QVERIFY(TestPki::writeFile(keys.filePath(QStringLiteral("card.key")), card.keyPem));
    }

    void cardSigns()
    {
        PeerProcess service;
        QVERIFY(startService(service));
        // The text holds non-ASCII bytes, so the exact request body checked below shows that they
        // travel base64-encoded inside the JSON and not as raw text.
        const QByteArray text("\xea\xeb\xfe\xf7-42");
        int providerType = 0;
        const QString signature = signWith(cardUrl(service.port()), text, &providerType);
        QVERIFY2(!signature.startsWith(QLatin1String("error")), qPrintable(signature));
        QCOMPARE(providerType, 424);
        // The signature is base64 of a detached CMS. It is decoded, then verified against the
        // original text and the test authority's certificate.
        const QByteArray cms = QByteArray::fromBase64(signature.toLatin1());
        QVERIFY(TestPki::verifyDetached(cms, text, pki.caCertDer()));
        QCOMPARE(TestPki::inspect(cms).signerCertDer, card.certDer);

        // Exactly one request must reach the service. Its body must equal {"data":"<base64 of
        // text>"} byte for byte, so member order and the absence of spaces both matter.
        const QList<QByteArray> requests = service.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first(), QByteArray(R"({"data":")") + text.toBase64() + "\"}");
        QCOMPARE(service.lastRequestInfo(), QByteArray("application/json; charset=utf-8"));
    }

    // Each row makes the simulator answer with a fixed status and body, and gives what signWith
    // must return. On success that is the sig member unchanged, otherwise "error: " plus a
    // message. The code may be a number or a string. With status 400 the code selects a message,
    // another non-200 status gives only "HTTP" and the status, and a missing error member is
    // reported with code -99.
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("result");
        const QString notReceived = QStringLiteral("error: ") + logintext::signatureNotReceived();
        QTest::newRow("signature text unchanged") << 200 << QByteArray(R"({"error":36864,"sig":"TUlJ+/Qg=="})")
                                                  << "TUlJ+/Qg==";
        QTest::newRow("code written as text") << 200 << QByteArray(R"({"error":"36864","sig":"x"})") << "x";
        QTest::newRow("no signature") << 200 << QByteArray(R"({"error":36864})") << notReceived;
        QTest::newRow("no error member") << 200 << QByteArray(R"({"sig":"abc"})") << "error: Неизвестная ошибка, код -99";
        QTest::newRow("status 400 with code 931") << 400 << QByteArray(R"({"error":931})") << "error: Некорректный пароль";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>busy</html>") << notReceived;
        QTest::newRow("code range") << 400 << QByteArray(R"({"error":"923"})") << "error: Не удалось загрузить CRL";
        QTest::newRow("PIN entry cancelled") << 400 << QByteArray(R"({"error":804})") << "error: Отменен ввод пароля";
        QTest::newRow("wrong PIN 1") << 400 << QByteArray(R"({"error":25538})") << "error: Неверный PIN 1";
        QTest::newRow("wrong PIN 2") << 400 << QByteArray(R"({"error":-1})") << "error: Неверный PIN 2";
        QTest::newRow("unknown code") << 400 << QByteArray(R"({"error":4242})") << "error: Неизвестная ошибка, код 4242";
        QTest::newRow("other HTTP status") << 500 << QByteArray(R"({"error":931})") << "error: HTTP 500";
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, result);
        PeerProcess service;
        // Status and body reach the simulator as command-line arguments. The signed text "key"
        // does not matter here, since the reply is fixed.
        QVERIFY(startService(service, {QStringLiteral("--status"), QString::number(status), QStringLiteral("--body"),
                                       QString::fromUtf8(body)}));
        QCOMPARE(signWith(cardUrl(service.port()), "key"), result);
    }

    // Empty text fails with the empty-data message before anything is sent, which the empty
    // request list proves.
    void nothingToSign()
    {
        PeerProcess service;
        QVERIFY(startService(service));
        QCOMPARE(signWith(cardUrl(service.port()), QByteArray()), QStringLiteral("error: ") + logintext::emptyData());
        QVERIFY(service.requests().isEmpty());
    }

    void serviceNotRunning()
    {
        // A refused connection yields the service-down message, not an HTTP error.
        QCOMPARE(signWith(cardUrl(closedPort()), "key"), QStringLiteral("error: ") + logintext::idCardServiceDown());
    }

    // The demo's folder: the test authority's certificate (no key) sorts first; the card
    // is the user's certificate, the one with a key.
    void demoFolderSignsWithTheUsersKey()
    {
        QTemporaryDir demo;
        QVERIFY(demo.isValid());
        QVERIFY(TestPki::writeFile(demo.filePath(QStringLiteral("ca.crt")), pki.caCertPem()));
        QVERIFY(TestPki::writeFile(demo.filePath(QStringLiteral("user.crt")), card.certPem()));
        QVERIFY(TestPki::writeFile(demo.filePath(QStringLiteral("user.key")), card.keyPem));
        PeerProcess service;
        // Started directly rather than through startService, because this test uses its own key
        // folder.
        QVERIFY2(service.start(PeerProcess::IdCardService, {QStringLiteral("--keys"), demo.path()}),
                 qPrintable(service.errorText()));
        const QString signature = signWith(cardUrl(service.port()), "key");
        QVERIFY2(!signature.startsWith(QLatin1String("error")), qPrintable(signature));
        // The signer must be the card's certificate, not the authority's certificate that sorts
        // first in the folder.
        QCOMPARE(TestPki::inspect(QByteArray::fromBase64(signature.toLatin1())).signerCertDer, card.certDer);
    }

    // Cancel while the card holder is still typing: no result arrives, and the
    // waiting exchange does not hold up the source's end.
    void cancelWhileCardWaits()
    {
        PeerProcess service;
        // The simulator holds its reply for 5000 ms, so the request stays open long enough to be
        // cancelled.
        QVERIFY(startService(service, {QStringLiteral("--delay-ms"), QStringLiteral("5000")}));
        NetworkWorker worker;
        QElapsedTimer clock;
        clock.start();
        {
            // The source lives in an inner scope so that its destructor runs before the elapsed
            // time is checked below.
            DefaultCertificateSource source(worker, cardUrl(service.port()));
            QObject context;
            int delivered = 0;
            PendingPost pending = source.SignByIDCard("key", 0, &context, [&](const SignResult &) { ++delivered; });
            // Cancel only once the service has recorded the request, so an exchange really is in
            // flight.
            QTRY_COMPARE(service.requests().size(), 1);
            pending.cancel();
            // The 300 ms wait runs the event loop, so any delivery already queued would have
            // reached the callback by now.
            QTest::qWait(300);
            QCOMPARE(delivered, 0);
        }
        // The measured span includes the source's destruction. With a 5000 ms delay, anything
        // under 3000 ms shows the destructor did not wait for the reply.
        QVERIFY2(clock.elapsed() < 3000, "the cancelled exchange ran to its end");
    }

    void asynchronousSigning()
    {
        PeerProcess service;
        QVERIFY(startService(service));
        NetworkWorker worker;
        DefaultCertificateSource source(worker, cardUrl(service.port()));
        QObject context;
        SignResult result;
        int delivered = 0;
        // The callback runs on the event loop through context, so QTRY_COMPARE keeps spinning the
        // loop until it has fired once.
        source.SignByIDCard("key", 0, &context, [&](const SignResult &r) {
            result = r;
            ++delivered;
        });
        QTRY_COMPARE(delivered, 1);
        QVERIFY2(result.ok, qPrintable(result.error));
        // encoded carries the base64 CMS, which is verified against "key" just as in the
        // synchronous path.
        QVERIFY(TestPki::verifyDetached(QByteArray::fromBase64(result.encoded.toLatin1()), "key", pki.caCertDer()));
    }
};

QTEST_GUILESS_MAIN(TestIdCard)
#include "tst_idcard.moc"
