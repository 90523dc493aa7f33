#pragma once
// What the connection window says: status line per mode, the error tips with their
// advice by error code, the support mail link, and the failure of an attempt.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "HttpClient.h"

namespace terminal {

struct SoapCallOutcome;

class PathLoaderTips
{
public:
    // FShowMode of the connection window.
    enum ShowMode : quint8 { smConnecting = 0, smAborted = 1, smError = 2 };

    // Error code −1: the service refused; > 0: an HTTP status; 0: anything else.
    static QString statusText(int mode, int errorCode);
    // The advice lines ("\n" between them), %URL% and %MAIL% already replaced.
    // `transport` picks the advice of TLS failures (error code 0).
    static QString advice(int errorCode, bool allowSetProxy, const QString &firstAddress, const QString &mailLink,
                          wire::HttpFailure transport = wire::HttpFailure::None);
    // "Ошибка:" and the advice heading in bold, http(s) and mailto addresses as links.
    static QString tipsHtml(const QString &errorMessage, const QString &advice);
    // The error message as the window keeps it: "(code) " in front when code > 0.
    static QString shownError(const QString &message, int code);
    // "mailto:" + the support mailbox.
    static QString mailLink(const QString &mailbox);

    struct MailContext
    {
        QString errorMessage;
        QDateTime time;
        QString application; // program file name without extension
        QString caption;     // window caption
        QString softwareId;
        QString menuId;
        QStringList addresses;
    };
    // The clicked "mailto:" link with the prepared subject and body appended.
    static QString mailtoText(const QString &link, const MailContext &context);
    // True for links opened as mail (first 7 characters "mailto:", any letter case).
    static bool isMailLink(const QString &link);

    struct Failure
    {
        QString message;
        int code = 0;
        wire::HttpFailure transport = wire::HttpFailure::None;
    };
    // A failed call of one address: SOAP faults keep their text (code 0); HTTP
    // statuses give their text and code; transport failures their mapped text.
    static Failure attemptFailure(const SoapCallOutcome &outcome);
};

} // namespace terminal
