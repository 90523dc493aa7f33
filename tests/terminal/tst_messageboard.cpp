// The notice board: the notices request, its failures, and the windows it shows.
#include "TestHttpServer.h"
#include "deploy/MessageBoardNotices.h"
#include "deploy/MessageBoardTexts.h"
#include "deploy/MessageBoard.h"
#include "deploy/MessageBoardFetch.h"
#include "deploy/MessageBoardDialog.h"
#include "service/MessageBox.h"
#include "service/NetworkWorker.h"

#include "Operations.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

using namespace terminal;

namespace {

// Builds the answer a notice service gives to GetNotices: the boolean result as the unnamed return
// value and the notices text as the "Response" part. The operation found by name is dereferenced
// without a check, so the wire service table has to list GetNotices.
QByteArray notices(bool result, const QString &response)
{
    const wire::OperationInfo *op = wire::noticeService().find(QStringLiteral("GetNotices"));
    return wire::writeSoapResponse(wire::makeResponse(wire::noticeService(), *op,
                                                      wire::SoapValue::boolean({}, result),
                                                      {wire::SoapValue::string(QStringLiteral("Response"), response)}));
}

// Takes a port the system just assigned to a local listener, then closes the listener so nothing
// accepts on it. The failure test points the board there to get a connection error.
quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// Returns the first visible top-level widget of type T, or nullptr. Timers call it while Execute
// sits in a modal loop, so hidden or closed windows of that type are passed over.
template<typename T>
T *visibleWindow()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    }
    return nullptr;
}

} // namespace

// Each test gets a fresh HTTP server and network worker from init. cleanup drops the worker before
// the server and turns message box test mode off again.
class TestMessageBoard : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHttpServer> server;
    std::unique_ptr<NetworkWorker> worker;

    // The URL keeps blanks on both sides, so every test using this helper also needs the board to
    // trim them before sending.
    void setUp(MessageBoard &board)
    {
        board.setNetworkWorker(worker.get());
        board.SoftwareID = QStringLiteral("{APP}");
        board.URL = QStringLiteral(" http://%1 ").arg(server->hostPort());
    }

private slots:
    void init()
    {
        // In test mode a message box must not wait for the user, since
        // failureIsReportedAndSwallowed has no timer to close one. Its texts are read back through
        // shownTexts().
        MessageBox::setTestMode(true);
        server = std::make_unique<TestHttpServer>();
        worker = std::make_unique<NetworkWorker>();
    }
    void cleanup()
    {
        worker.reset();
        server.reset();
        MessageBox::setTestMode(false);
    }

    // Whitespace-only text yields nothing, and a single line break between notices becomes a CRLF
    // blank line: "A\nB" turns into "A\r\n\r\nB".
    void noticesText_data()
    {
        QTest::addColumn<QString>("response");
        QTest::addColumn<QString>("text");
        QTest::newRow("blanks only") << " \n\t " << "";
        QTest::newRow("one notice") << "Торги 12.05" << "Торги 12.05";
        QTest::newRow("two notices") << "Первое\nВторое" << "Первое\r\n\r\nВторое";
    }
    void noticesText()
    {
        QFETCH(QString, response);
        QFETCH(QString, text);
        QCOMPARE(MessageBoardNotices(response), text);
    }

    // delivered tells which callback must fire, text is what it carries and code is the number
    // passed with it. A false result reports its Response text as an error with -1. A 404 without
    // a body gives the fixed not-found text with 404. A fault under status 500 gives the fault
    // string with 0.
    void request_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::newRow("notices") << 200 << notices(true, QStringLiteral("A\nB")) << true << "A\nB" << 0;
        QTest::newRow("service says no") << 200 << notices(false, QStringLiteral("Нет доступа")) << false
                                         << "Нет доступа" << -1;
        QTest::newRow("http status") << 404 << QByteArray() << false << "Ресурс не найден" << 404;
        QTest::newRow("fault") << 500 << wire::writeSoapFault({QStringLiteral("SOAP-ENV:Server"), QStringLiteral("Сбой"), {}, {}})
                               << false << "Сбой" << 0;
    }
    // MessageBoardFetch gets the worker, an error callback (message, code), a data callback and a
    // function it calls for its input. Both callbacks bump one counter, which QTRY_COMPARE waits
    // on while spinning the event loop.
    void request()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, delivered);
        QFETCH(QString, text);
        QFETCH(int, code);
        server->setReply({status, "text/xml; charset=utf-8", body, 0});
        QString got;
        int gotCode = 0;
        int reports = 0;
        bool viaData = false;
        MessageBoardInput in;
        in.SoftwareID = QStringLiteral("{APP}");
        in.URL = QStringLiteral("  http://%1  ").arg(server->hostPort());
        MessageBoardFetch thread(
            *worker,
            [&](const QString &m, int c) {
                ++reports;
                got = m;
                gotCode = c;
            },
            [&](const QString &r) {
                ++reports;
                viaData = true;
                got = r;
                gotCode = 0;
            },
            [&] { return in; });
        thread.start();
        QTRY_COMPARE(reports, 1);
        QCOMPARE(got, text);
        QCOMPARE(gotCode, code);
        QCOMPARE(viaData, delivered);

        // Then the recorded request is checked: its path, the quoted SOAPAction, and a Request
        // part holding the SoftwareID.
        const TestHttpServer::Request http = server->lastRequest();
        QCOMPARE(http.target, QByteArray("/soap/INRVXInfo"));
        QCOMPARE(http.header("SOAPAction"), QByteArray("\"urn:NRVXInfoIntf-INRVXInfo#GetNotices\""));
        const wire::SoapMessage m = wire::readSoapEnvelope(http.body).message;
        QCOMPARE(m.name, QStringLiteral("GetNotices"));
        QVERIFY(m.part(QStringLiteral("Request")));
        QCOMPARE(m.part(QStringLiteral("Request"))->toString(), QStringLiteral("{APP}"));
    }

    void boardShowsTheNotices()
    {
        // The reply's last field is 300 here and 0 elsewhere, and only this test requires the
        // waiting window to have been seen.
        server->setReply({200, "text/xml; charset=utf-8", notices(true, QStringLiteral("Первое\nВторое")), 300});
        MessageBoard board;
        setUp(board);
        QCOMPARE(board.Caption, QStringLiteral("Доска объявлений"));
        bool sawWaiting = false;
        QString shownText, shownCaption;
        QTimer driver;
        driver.setInterval(10);
        // Execute runs its own modal windows, so a 10 ms timer acts from inside those loops. It
        // notes a modal window carrying the lbBackgroundMessage label, and once the notices dialog
        // is visible it copies the text and caption and clicks Close.
        connect(&driver, &QTimer::timeout, this, [&] {
            if (auto *waiting = QApplication::activeModalWidget();
                waiting && waiting->findChild<QLabel *>(QStringLiteral("lbBackgroundMessage")))
                sawWaiting = true;
            if (auto *w = visibleWindow<MessageBoardDialog>()) {
                shownText = w->findChild<QPlainTextEdit *>(QStringLiteral("memNotices"))->toPlainText();
                shownCaption = w->windowTitle();
                w->findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
            }
        });
        driver.start();
        // Execute returns false even after the notices were shown and closed, with no error
        // message.
        QVERIFY(!board.Execute());
        // The CRLF pair between the two notices reads back from the editor as an empty line.
        QCOMPARE(shownText, QStringLiteral("Первое\n\nВторое"));
        QCOMPARE(shownCaption, board.Caption);
        QVERIFY(board.ErrorMessage().isEmpty());
        QVERIFY(sawWaiting);
    }

    void nothingToShow()
    {
        server->setReply({200, "text/xml; charset=utf-8", notices(true, QStringLiteral("   ")), 0});
        MessageBoard board;
        setUp(board);
        bool boardShown = false;
        QTimer driver;
        driver.setInterval(10);
        // The timer only rejects a dialog if one appears, so a wrongly shown board cannot leave
        // Execute waiting. The request count of 1 shows the notices were fetched and simply not
        // shown.
        connect(&driver, &QTimer::timeout, this, [&] {
            if (auto *w = visibleWindow<MessageBoardDialog>()) {
                boardShown = true;
                w->reject();
            }
        });
        driver.start();
        QVERIFY(!board.Execute());
        QVERIFY(!boardShown);
        QCOMPARE(server->requestCount(), 1);
    }

    // A failure is shown once and Execute returns normally: start-up goes on.
    void failureIsReportedAndSwallowed_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("shown");
        QTest::newRow("unreachable") << false << "Невозможно установить соединение с сервером";
        QTest::newRow("refused") << true << "Сервис закрыт";
    }
    // Both rows get the same refusing reply. The unreachable row swaps in a closed local port, so
    // the recorded text becomes the connection error instead of the service's Response.
    void failureIsReportedAndSwallowed()
    {
        QFETCH(bool, reachable);
        QFETCH(QString, shown);
        server->setReply({200, "text/xml; charset=utf-8", notices(false, QStringLiteral("Сервис закрыт")), 0});
        MessageBoard board;
        setUp(board);
        if (!reachable)
            board.URL = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
        QVERIFY(!board.Execute());
        QCOMPARE(MessageBox::shownTexts(), QStringList{shown});
        QVERIFY(!visibleWindow<MessageBoardDialog>());
    }

    // Missing settings stop Execute before any request: an empty URL, then an empty SoftwareID,
    // each with its own text in ErrorMessage() and no message box.
    void settingsProblemsShowNoWindow()
    {
        MessageBoard board;
        board.setNetworkWorker(worker.get());
        board.SoftwareID = QStringLiteral("{APP}");
        QVERIFY(!board.Execute());
        QCOMPARE(board.ErrorMessage(), messageboardtext::noUrl());
        board.URL = QStringLiteral("http://%1").arg(server->hostPort());
        board.SoftwareID.clear();
        QVERIFY(!board.Execute());
        QCOMPARE(board.ErrorMessage(), messageboardtext::noSoftwareId());
        QCOMPARE(server->requestCount(), 0);
        QVERIFY(MessageBox::shownTexts().isEmpty());
        QCOMPARE(MessageBoard::About(), QStringLiteral("NRVX MessageBoard v1.01"));
    }
};

QTEST_MAIN(TestMessageBoard)
#include "tst_messageboard.moc"
