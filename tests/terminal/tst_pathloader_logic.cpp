/*
 * Exercises the path loader's pure logic with Qt Test: picking server address lists, splitting the
 * server's menu answer and choosing from it, building advice, status and error texts, HTML tips
 * and mailto links, and ordering addresses for a round of attempts. Most checks are table-driven:
 * each slot named with a _data suffix declares columns and rows, and the matching slot fetches one
 * row at a time and compares the function's result with the expected column. Transport failures
 * are simulated by passing an HttpFailure kind together with a transport message, or by filling a
 * SoapCallOutcome by hand.
 */
#include "deploy/PathLoaderAnswer.h"
#include "deploy/PathLoaderAttempt.h"
#include "deploy/PathLoaderTips.h"
#include "deploy/PathLoaderURLs.h"
#include "service/HttpStatusText.h"
#include "service/SoapClient.h"

#include <QtTest>

using namespace terminal;

// QTest runs every private slot as a test function; for a slot X, the slot X_data supplies its
// rows, QFETCH reads a column by name, and QTEST compares a value against the named column of the
// current row.
class TestPathLoaderLogic : public QObject
{
    Q_OBJECT

private slots:
    void addressLists()
    {
        const QStringList def = PathLoaderURLs::builtIn(PathLoaderUrlType::plDefault);
        QCOMPARE(def.size(), 2);
        QCOMPARE(PathLoaderURLs::builtIn(PathLoaderUrlType::plLocal).size(), 1);
        QCOMPARE(PathLoaderURLs::select(PathLoaderUrlType::plDefault, {QStringLiteral("http://x")}), def);
        QCOMPARE(PathLoaderURLs::select(PathLoaderUrlType::plLocal, {}),
                 PathLoaderURLs::builtIn(PathLoaderUrlType::plLocal));
        // Custom lines replace the built-in list; all-blank lines fall back to the default list.
        const QStringList custom{QStringLiteral("http://a:1"), QStringLiteral(" http://b:2 ")};
        // The result equals the input exactly, padded second entry included, so select does not
        // trim custom lines itself.
        QCOMPARE(PathLoaderURLs::select(PathLoaderUrlType::plCustom, custom), custom);
        // Fallback needs every entry blank, meaning empty or whitespace only; the result is then
        // the default list even though the requested type is custom, and an empty input list
        // behaves the same way.
        QCOMPARE(PathLoaderURLs::select(PathLoaderUrlType::plCustom, {QStringLiteral("  "), QString()}), def);
        QCOMPARE(PathLoaderURLs::select(PathLoaderUrlType::plCustom, {}), def);
    }

    // splitQuotedList must split on ';' only outside double quotes, drop the quotes, and drop the
    // space after the separator, because select hands custom lines back unchanged.
    void customListFromSettingsText()
    {
        // The settings value as written in the .ini: the second address holds ';' and is quoted.
        const QStringList list = splitQuotedList(QStringLiteral("http://a:1/x; \"http://b:2/y;z\""));
        QCOMPARE(PathLoaderURLs::select(PathLoaderUrlType::plCustom, list),
                 (QStringList{QStringLiteral("http://a:1/x"), QStringLiteral("http://b:2/y;z")}));
    }

    void endpoint()
    {
        // endpoint trims the surrounding spaces and tab, then appends the SOAP interface path to
        // the library URL.
        QCOMPARE(PathLoaderURLs::endpoint(QStringLiteral("  http://h:8450/scripts/PathLoaderSrv.dll \t")),
                 QStringLiteral("http://h:8450/scripts/PathLoaderSrv.dll/soap/IPathLoaderSrv"));
    }

    void splitLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("one") << QStringLiteral("Торги") << QStringList{QStringLiteral("Торги")};
        QTest::newRow("two") << QStringLiteral("A\nB") << QStringList{QStringLiteral("A"), QStringLiteral("B")};
        // A trailing line break yields no empty final entry, while an empty line between two
        // others is kept as an empty string.
        QTest::newRow("final break adds nothing") << QStringLiteral("A\nB\n")
                                                  << QStringList{QStringLiteral("A"), QStringLiteral("B")};
        QTest::newRow("inner empty line kept") << QStringLiteral("A\n\nB")
                                               << QStringList{QStringLiteral("A"), QString(), QStringLiteral("B")};
        // LF becomes CR LF first, so an answer already in CR LF gains an empty line.
        QTest::newRow("crlf input") << QStringLiteral("A\r\nB")
                                    << QStringList{QStringLiteral("A"), QString(), QStringLiteral("B")};
        // Tabs are not separators here; in the choose rows below, tabs split one paths line into
        // its address fields.
        QTest::newRow("tabs stay") << QStringLiteral("a\tb\nc\td")
                                   << QStringList{QStringLiteral("a\tb"), QStringLiteral("c\td")};
    }

    void splitLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        // The whole list is compared, so any extra or missing empty entry fails the row.
        QCOMPARE(PathLoaderAnswer::splitLines(text), lines);
    }

    // Menu and paths are parallel texts: menu line N is the caption for paths line N, and that
    // paths line, split at tabs, becomes the address list.
    void choose_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("paths");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("list");
        // Two paths lines: the first holds four tab-separated addresses and the second holds two,
        // matching the two menu entries used by the first rows.
        const QString paths = QStringLiteral("http://t1\thttp://u1\thttp://l1\thttp://n1\nhttp://t2\thttp://u2");
        QTest::newRow("first of two") << QStringLiteral("Основное\nРезервное") << paths << 0 << true
                                      << QStringLiteral("Основное")
                                      << QStringList{QStringLiteral("http://t1"), QStringLiteral("http://u1"),
                                                     QStringLiteral("http://l1"), QStringLiteral("http://n1")};
        QTest::newRow("second of two") << QStringLiteral("Основное\nРезервное") << paths << 1 << true
                                       << QStringLiteral("Резервное")
                                       << QStringList{QStringLiteral("http://t2"), QStringLiteral("http://u2")};
        // Two tabs in a row give an empty field that stays in the list, so the field after it
        // keeps its position, third here.
        QTest::newRow("empty field keeps its place")
            << QStringLiteral("M") << QStringLiteral("http://t\t\thttp://l") << 0 << true << QStringLiteral("M")
            << QStringList{QStringLiteral("http://t"), QString(), QStringLiteral("http://l")};
        // A negative index, meaning the chooser was closed, makes choose return false, and so do
        // an empty menu, an index beyond the menu lines, and a paths text with fewer lines than
        // the menu.
        QTest::newRow("chooser closed") << QStringLiteral("A\nB") << paths << -1 << false << QString()
                                        << QStringList();
        QTest::newRow("empty menu") << QString() << paths << 0 << false << QString() << QStringList();
        QTest::newRow("index past the menu") << QStringLiteral("A") << paths << 1 << false << QString()
                                             << QStringList();
        // Index 1 selects menu line B, but paths has only one line, so there is no matching
        // address line to return.
        QTest::newRow("paths shorter than menu") << QStringLiteral("A\nB") << QStringLiteral("http://t1") << 1
                                                 << false << QString() << QStringList();
    }

    void choose()
    {
        QFETCH(QString, menu);
        QFETCH(QString, paths);
        QFETCH(int, index);
        QFETCH(bool, ok);
        QString caption;
        QStringList list;
        QCOMPARE(PathLoaderAnswer::choose(menu, paths, index, &caption, &list), ok);
        // Caption and list are checked only on success; failing rows carry empty placeholders, and
        // the outputs are not inspected.
        if (ok) {
            QTEST(caption, "caption");
            QTEST(list, "list");
        }
    }

    // advice picks recommendation text from a code and the proxy permission; as the row names
    // show, -1 is a refused request and 0 means no connection.
    void advice_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("allowSetProxy");
        QTest::addColumn<QString>("expected");
        const QString mail = QStringLiteral("* Свяжитесь со службой технической поддержки. (mailto:help@x.org)");
        // Without proxy editing, both codes tried here get the bare support line with no mail
        // link.
        QTest::newRow("no proxy editing") << 404 << false
                                          << QStringLiteral("* Свяжитесь со службой технической поддержки.");
        QTest::newRow("refused, no proxy editing")
            << -1 << false << QStringLiteral("* Свяжитесь со службой технической поддержки.");
        // With proxy editing allowed, the refused code and statuses 400, 403, 404 and 500 all get
        // the support line followed by the mail link in parentheses.
        QTest::newRow("refused") << -1 << true << mail;
        // addRow formats each row's name from the code, so failures report as 400, 403 and so on.
        for (int code : {400, 403, 404, 500})
            QTest::addRow("%d", code) << code << true << mail;
        QTest::newRow("407") << 407 << true << QStringLiteral("* Проверьте настройки прокси-сервера");
        QTest::newRow("503") << 503 << true << QStringLiteral("* Повторите попытку через несколько минут");
        // The connection advice is four bullet lines joined by LF, and the address passed to
        // advice is embedded twice: once in the browser check and once in the firewall check.
        const QString connection
            = QStringLiteral("* Проверьте Ваше соединение с Интернет\n"
                             "* Если соединение с Интернет осуществляется через прокси-сервер, проверьте "
                             "настройки прокси-сервера (обратитесь к Вашему техническому специалисту)\n"
                             "* Проверьте из браузера доступность адреса http://first:1\n"
                             "* Если у Вас включен файрвол(брандмауэр) или установлен антивирус, проверьте, не "
                             "блокируют ли они соединение данного приложения с адресом http://first:1 (обратитесь "
                             "к Вашему техническому специалисту)");
        QTest::newRow("no connection") << 0 << true << connection;
        // Status 502 gets the same no-connection advice as code 0.
        QTest::newRow("502") << 502 << true << connection;
    }

    void advice()
    {
        QFETCH(int, code);
        QFETCH(bool, allowSetProxy);
        // The fourth argument is built by mailLink from a bare mailbox, so these rows also fix the
        // link text that mailLink produces.
        QTEST(PathLoaderTips::advice(code, allowSetProxy, QStringLiteral("http://first:1"),
                                     PathLoaderTips::mailLink(QStringLiteral("help@x.org"))),
              "expected");
    }

    // TLS failures get advice of their own, whatever the proxy permission.
    void tlsAdvice_data()
    {
        using F = wire::HttpFailure;
        // The failure kind travels as an int because the column type is int; tlsAdvice casts it
        // back to HttpFailure.
        QTest::addColumn<int>("transport");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("untrusted certificate") << int(F::Certificate) << "[Connection], параметр CaFile=";
        QTest::newRow("handshake") << int(F::Tls) << "защищенное соединение (https://) возможно только";
        QTest::newRow("authority file") << int(F::CaFile) << "Проверьте параметр CaFile";
    }
    // Code 0 with an https address is tried under both proxy settings: the TLS-specific text must
    // replace the generic connection advice, and the mail link stays in even with proxy editing
    // off, unlike the bare support line in advice_data.
    void tlsAdvice()
    {
        QFETCH(int, transport);
        QFETCH(QString, mentions);
        for (bool allowSetProxy : {true, false}) {
            const QString a = PathLoaderTips::advice(0, allowSetProxy, QStringLiteral("https://first:1"),
                                                     PathLoaderTips::mailLink(QStringLiteral("help@x.org")),
                                                     wire::HttpFailure(transport));
            // QVERIFY2 prints the full advice when the expected fragment is missing.
            QVERIFY2(a.contains(mentions), qPrintable(a));
            QVERIFY(!a.contains(QStringLiteral("Проверьте Ваше соединение с Интернет")));
            QVERIFY(a.contains(QStringLiteral("mailto:help@x.org")));
        }
    }

    // roundOrder rotates the list so the address that answered last comes first and the others
    // follow in cyclic order; for example, b gives b, c, a. An empty or no longer listed address
    // leaves the order as given.
    void roundOrder_data()
    {
        QTest::addColumn<QString>("lastAnswered");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("none yet") << "" << QStringList{"http://a", "http://b", "http://c"};
        QTest::newRow("the first") << "http://a" << QStringList{"http://a", "http://b", "http://c"};
        QTest::newRow("the second") << "http://b" << QStringList{"http://b", "http://c", "http://a"};
        QTest::newRow("the last") << "http://c" << QStringList{"http://c", "http://a", "http://b"};
        QTest::newRow("no longer listed") << "http://z" << QStringList{"http://a", "http://b", "http://c"};
    }
    void roundOrder()
    {
        QFETCH(QString, lastAnswered);
        QTEST(PathLoaderAttempt::roundOrder({"http://a", "http://b", "http://c"}, lastAnswered), "order");
    }

    void tipsAndStatus()
    {
        // In the error state, -1 gets its own request-processing text, while 404 gets the general
        // connection error text.
        QCOMPARE(PathLoaderTips::statusText(PathLoaderTips::smConnecting, 0), QStringLiteral("Идет соединение с НРВК"));
        QCOMPARE(PathLoaderTips::statusText(PathLoaderTips::smAborted, 0),
                 QStringLiteral("Соединение прервано пользователем"));
        QCOMPARE(PathLoaderTips::statusText(PathLoaderTips::smError, -1),
                 QStringLiteral("Ошибка обработки запроса на подключение"));
        QCOMPARE(PathLoaderTips::statusText(PathLoaderTips::smError, 404), QStringLiteral("Ошибка соединения"));
        // shownError puts the code in parentheses before the message for 404, giving "(404) " plus
        // the text, but leaves the message bare for -1.
        QCOMPARE(PathLoaderTips::shownError(QStringLiteral("Ресурс не найден"), 404),
                 QStringLiteral("(404) Ресурс не найден"));
        QCOMPARE(PathLoaderTips::shownError(QStringLiteral("Нет меню"), -1), QStringLiteral("Нет меню"));

        // Links become anchors; the message text is escaped.
        const QString html = PathLoaderTips::tipsHtml(QStringLiteral("<b>x</b> & y"),
                                                      QStringLiteral("* (mailto:help@x.org)\n* http://h:1 end"));
        // The error message is HTML-escaped. In the advice text, mailto and http links become
        // anchors whose visible text is the link itself, and neighbouring characters such as the
        // closing parenthesis and the word after the link stay outside the anchor.
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; y")));
        QVERIFY(html.contains(QStringLiteral("<a href=\"mailto:help@x.org\">mailto:help@x.org</a>)")));
        QVERIFY(html.contains(QStringLiteral("<a href=\"http://h:1\">http://h:1</a> end")));
        // Both section headings appear in bold whatever the inputs.
        QVERIFY(html.contains(QStringLiteral("<b>Ошибка:</b>")));
        QVERIFY(html.contains(QStringLiteral("<b>Рекомендации по устранению:</b>")));
    }

    // The ID field is the software id alone, or the software id, a spaced colon and the menu id;
    // spaces are percent-encoded, so M 1 becomes M%201.
    void mailtoText_data()
    {
        QTest::addColumn<QString>("menuId");
        QTest::addColumn<QString>("id");
        QTest::newRow("no menu id") << QString() << QStringLiteral("{GUID}");
        QTest::newRow("menu id") << QStringLiteral("M 1") << QStringLiteral("{GUID}%20:%20M%201");
    }

    void mailtoText()
    {
        QFETCH(QString, menuId);
        QFETCH(QString, id);
        // Every field of MailContext that appears in the body is set, so the expected mailto text
        // is fully determined.
        PathLoaderTips::MailContext c;
        c.errorMessage = QStringLiteral("(404) Ресурс не найден");
        // The time is written as day.month.year with zero padding and an unpadded hour, which
        // gives 9:07:02 for this time of day.
        c.time = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2));
        c.application = QStringLiteral("brontal");
        c.caption = QStringLiteral("Brontal v1.2");
        c.softwareId = QStringLiteral("{GUID}");
        c.menuId = menuId;
        c.addresses = QStringList{QStringLiteral("http://a:1"), QStringLiteral("http://b:2")};
        // isMailLink ignores the case of the scheme and accepts it only at the start, so an http
        // URL containing mailto later is rejected.
        QVERIFY(PathLoaderTips::isMailLink(QStringLiteral("MailTo:x@y")));
        QVERIFY(!PathLoaderTips::isMailLink(QStringLiteral("http://mailto:x")));
        // Subject and body are appended as query parameters. Spaces become %20, and %0D%0A follows
        // every field, the last address included. Cyrillic letters, parentheses, colons and the
        // brackets in the URL lines stay unencoded.
        QCOMPARE(PathLoaderTips::mailtoText(QStringLiteral("mailto:help@x.org"), c),
                 QStringLiteral("mailto:help@x.org?subject=PathLoader%20Error&Body=Error%20message:%20(404)%20"
                                "Ресурс%20не%20найден%0D%0ATime%20=%2005.03.2024%209:07:02%0D%0A"
                                "Application%20=%20brontal%0D%0ATitle%20=%20Brontal%20v1.2%0D%0AID%20=%20")
                     + id
                     + QStringLiteral("%0D%0AURL[0]%20=%20http://a:1%0D%0AURL[1]%20=%20http://b:2%0D%0A"));
    }

    // HttpStatusText turns an HTTP status, a transport failure kind and the transport's own
    // message into the text shown to the user.
    void statusTexts_data()
    {
        using F = wire::HttpFailure;
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("transport");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("text");
        const int none = int(F::None);
        const QString own = QStringLiteral("own text");
        // Each listed status maps to a fixed text whatever the own text is; an unlisted status
        // such as 418 returns the own text.
        QTest::newRow("400") << 400 << none << own << QStringLiteral("Плохой запрос");
        QTest::newRow("401") << 401 << none << own << QStringLiteral("Не авторизован");
        QTest::newRow("403") << 403 << none << own << QStringLiteral("Запрещено");
        QTest::newRow("404") << 404 << none << own << QStringLiteral("Ресурс не найден");
        QTest::newRow("407") << 407 << none << own << QStringLiteral("Необходима авторизация прокси");
        QTest::newRow("408") << 408 << none << own << QStringLiteral("Время ожидания истекло");
        QTest::newRow("500") << 500 << none << own << QStringLiteral("Внутренняя ошибка сервера");
        QTest::newRow("502") << 502 << none << own << QStringLiteral("Плохой шлюз");
        QTest::newRow("503") << 503 << none << own << QStringLiteral("Сервис недоступен");
        QTest::newRow("other status keeps own text") << 418 << none << own << own;
        // With status 0, the refused, unresolved, proxy and connect time-out kinds all collapse
        // into the single no-connection text, even when the own text is a raw transport message.
        const QString noConnection = QStringLiteral("Невозможно установить соединение с сервером");
        QTest::newRow("refused") << 0 << int(F::ConnectRefused)
                                 << QStringLiteral("127.0.0.1: Failed to connect to 127.0.0.1 port 9 after 0 ms: "
                                                   "Couldn't connect to server")
                                 << noConnection;
        QTest::newRow("unresolved") << 0 << int(F::HostNotFound) << QStringLiteral("Could not resolve host: nohost")
                                    << noConnection;
        QTest::newRow("proxy") << 0 << int(F::ProxyFailed) << own << noConnection;
        QTest::newRow("connect time-out") << 0 << int(F::ConnectTimeout)
                                          << QStringLiteral("Connection time-out: h: Timeout was reached")
                                          << noConnection;
        // An answer time-out is not treated as a connection failure, so its own text is shown
        // unchanged.
        QTest::newRow("answer time-out keeps own text")
            << 0 << int(F::AnswerTimeout) << QStringLiteral("Answer time-out: h: Operation timed out")
            << QStringLiteral("Answer time-out: h: Operation timed out");
        // Ports and hosts in the transport's text are no statuses and no kinds.
        const QString port8503 = QStringLiteral("Answer time-out: exchange:8503: Operation timed out");
        // 8503 ends in 503 and 4040 contains 404, yet the own text comes back untouched; of these
        // port rows, only the refused one is replaced, and it gets the no-connection text.
        QTest::newRow("port 8503 answer time-out") << 0 << int(F::AnswerTimeout) << port8503 << port8503;
        const QString port4040 = QStringLiteral("exchange:4040: Recv failure: Connection reset by peer");
        QTest::newRow("port 4040 lost") << 0 << int(F::ConnectionLost) << port4040 << port4040;
        QTest::newRow("port 4040 refused")
            << 0 << int(F::ConnectRefused) << QStringLiteral("Failed to connect to h port 4040") << noConnection;
        const QString tls = QStringLiteral("SSL connect error: couldn't connect over TLS to h:4503");
        // TLS kinds map to the tlsText texts, so the word connect inside the TLS message does not
        // steer it to the no-connection text.
        QTest::newRow("tls text naming connect") << 0 << int(F::Tls) << tls << tlsText::handshakeFailed();
        QTest::newRow("untrusted certificate") << 0 << int(F::Certificate)
                                               << QStringLiteral("SSL certificate problem: self-signed certificate")
                                               << tlsText::certificateNotTrusted();
        QTest::newRow("authority file") << 0 << int(F::CaFile) << own << tlsText::caFileUnreadable();
    }

    void statusTexts()
    {
        QFETCH(int, status);
        QFETCH(int, transport);
        QFETCH(QString, own);
        // The transport column is cast back from int to HttpFailure before the call.
        QTEST(HttpStatusText(status, wire::HttpFailure(transport), own), "text");
    }

    // attemptFailure reduces a SoapCallOutcome to the message and code shown for one attempt. An
    // HTTP error status gives its mapped text, or the failure text for an unlisted status, with
    // the status as the code. Faults and transport failures give code 0.
    void attemptFailure_data()
    {
        using F = wire::HttpFailure;
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<int>("transport");
        QTest::addColumn<bool>("isFault");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("code");
        const int none = int(F::None);
        const QString reset = QStringLiteral("Соединение с сервером было сброшено");
        const QString noConnection = QStringLiteral("Невозможно установить соединение с сервером");
        // Status 500 with isFault set still yields the fault text and code 0, so a fault outranks
        // the HTTP status.
        QTest::newRow("fault at 500 keeps its text") << 500 << none << true << QStringLiteral("Access violation")
                                                     << QStringLiteral("Access violation") << 0;
        QTest::newRow("HTTP 404") << 404 << none << false << QStringLiteral("HTTP 404: сервер ответил ошибкой")
                                  << QStringLiteral("Ресурс не найден") << 404;
        QTest::newRow("HTTP 418 own text") << 418 << none << false
                                           << QStringLiteral("HTTP 418: сервер ответил ошибкой")
                                           << QStringLiteral("HTTP 418: сервер ответил ошибкой") << 418;
        // A lost connection maps to the reset text, unlike the own text HttpStatusText kept for
        // this kind in the port 4040 row of statusTexts_data.
        QTest::newRow("reset") << 0 << int(F::ConnectionLost) << false
                               << QStringLiteral("h: Recv failure: Connection reset by peer") << reset << 0;
        QTest::newRow("refused") << 0 << int(F::ConnectRefused) << false
                                 << QStringLiteral("Failed to connect to h port 1: Connection refused")
                                 << noConnection << 0;
        QTest::newRow("refused at port 8503") << 0 << int(F::ConnectRefused) << false
                                              << QStringLiteral("Failed to connect to h port 8503") << noConnection
                                              << 0;
        const QString lateAt4040 = QStringLiteral("Answer time-out: h:4040: Operation timed out");
        QTest::newRow("answer time-out at port 4040")
            << 0 << int(F::AnswerTimeout) << false << lateAt4040 << lateAt4040 << 0;
        const QString tlsAt5030 =
            QStringLiteral("h:15030: SSL connect error: could not connect, connection reset during handshake");
        // The message mentions both a reset and connect, yet the TLS kind decides and the
        // handshake text is returned.
        QTest::newRow("tls at port 15030 names neither reset nor connect")
            << 0 << int(F::Tls) << false << tlsAt5030 << tlsText::handshakeFailed() << 0;
        // Status 200 with no transport failure but a wrong content type keeps the failure text,
        // with code 0.
        QTest::newRow("wrong content type at 200")
            << 200 << none << false
            << QStringLiteral("Получен ответ с типом содержимого \"text/html\", ожидался \"text/xml\"")
            << QStringLiteral("Получен ответ с типом содержимого \"text/html\", ожидался \"text/xml\"") << 0;
    }

    void attemptFailure()
    {
        QFETCH(int, httpStatus);
        QFETCH(int, transport);
        QFETCH(bool, isFault);
        QFETCH(QString, failure);
        // Only four fields are filled; the rest keep whatever defaults SoapCallOutcome gives them.
        SoapCallOutcome o;
        o.httpStatus = httpStatus;
        o.cause.transport = wire::HttpFailure(transport);
        o.isFault = isFault;
        o.failure = failure;
        const PathLoaderTips::Failure f = PathLoaderTips::attemptFailure(o);
        QTEST(f.message, "message");
        QTEST(f.code, "code");
    }
};

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication. The moc include compiles the generated
// meta-object code, which Q_OBJECT needs for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPathLoaderLogic)
#include "tst_pathloader_logic.moc"
