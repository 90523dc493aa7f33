/*
 * Turns attempt results into what the connection window shows. It builds status lines by mode and
 * code, advice chosen from code, transport and proxy permission, HTML with clickable links, the
 * coded message prefix and a mailto link prefilled with the error report. attemptFailure turns a
 * SOAP outcome into the message, code and transport that the other helpers read.
 */
#include "PathLoaderTips.h"

#include "DeployTexts.h"
#include "app/Formats.h"
#include "service/HttpStatusText.h"
#include "service/SoapClient.h"

#include <QRegularExpression>

namespace terminal {

namespace t = deploytexts;

QString PathLoaderTips::statusText(int mode, int errorCode)
{
    switch (mode) {
    case smConnecting:
        return t::StatusConnecting;
    case smAborted:
        return t::StatusAborted;
    default:
        // Any mode other than connecting or aborted lands here: code -1 (service refused) gets its
        // own status, every other code reads as a connection error.
        return errorCode == -1 ? t::StatusRefused : t::StatusConnectionError;
    }
}

QString PathLoaderTips::advice(int errorCode, bool allowSetProxy, const QString &firstAddress,
                               const QString &mailLink, wire::HttpFailure transport)
{
    QString a;
    // Certificate, TLS and CA-file advice applies only when no HTTP status came back (code 0), and
    // takes precedence over the proxy permission.
    if (errorCode == 0 && transport == wire::HttpFailure::Certificate) {
        a = t::AdviceCertificate;
    } else if (errorCode == 0 && transport == wire::HttpFailure::Tls) {
        a = t::AdviceTls;
    } else if (errorCode == 0 && transport == wire::HttpFailure::CaFile) {
        a = t::AdviceCaFile;
    } else if (!allowSetProxy) {
        a = t::AdviceSupport;
    } else {
        switch (errorCode) {
        case 400:
        case 403:
        case 404:
        case 500:
        case -1:
            a = t::AdviceSupportMail;
            break;
        case 407:
            a = t::AdviceProxy;
            break;
        case 503:
            a = t::AdviceRetryLater;
            break;
        default:
            a = t::AdviceConnection;
            break;
        }
    }
    // %URL% and %MAIL% may appear in any advice text; a text without them is returned unchanged.
    a.replace(QLatin1String("%URL%"), firstAddress);
    a.replace(QLatin1String("%MAIL%"), mailLink);
    return a;
}

static QString linkified(const QString &plain)
{
    // A link runs from its scheme to the first whitespace, parenthesis, angle bracket or double
    // quote.
    static const QRegularExpression link(QStringLiteral("(?:https?://|mailto:)[^\\s()<>\"]+"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString html;
    int pos = 0;
    auto it = link.globalMatch(plain);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Text between links is HTML-escaped; line feeds turn into <br> only after escaping, so
        // the inserted tags survive.
        html += plain.mid(pos, m.capturedStart() - pos).toHtmlEscaped();
        const QString target = m.captured().toHtmlEscaped();
        html += QStringLiteral("<a href=\"%1\">%1</a>").arg(target);
        pos = m.capturedEnd();
    }
    html += plain.mid(pos).toHtmlEscaped();
    html.replace(u'\n', QStringLiteral("<br>"));
    return html;
}

QString PathLoaderTips::tipsHtml(const QString &errorMessage, const QString &advice)
{
    return QStringLiteral("<b>%1</b><br>%2<br><br><b>%3</b><br>%4")
        .arg(t::TipsError.toHtmlEscaped(), linkified(errorMessage), t::TipsAdvice.toHtmlEscaped(),
             linkified(advice));
}

QString PathLoaderTips::shownError(const QString &message, int code)
{
    // Example: code 404 gives "(404) " before the message; 0 and -1 leave it bare.
    return code > 0 ? QStringLiteral("(%1) %2").arg(code).arg(message) : message;
}

QString PathLoaderTips::mailLink(const QString &mailbox)
{
    return QStringLiteral("mailto:") + mailbox;
}

bool PathLoaderTips::isMailLink(const QString &link)
{
    // Compares the first seven characters case-insensitively, so "MAILTO:x" matches and anything
    // shorter than seven does not.
    return link.left(7).compare(QLatin1String("mailto:"), Qt::CaseInsensitive) == 0;
}

QString PathLoaderTips::mailtoText(const QString &link, const MailContext &c)
{
    // Line breaks go into the body as the URL-escaped CR LF.
    const QString crlf = QStringLiteral("%0D%0A");
    QString id = c.softwareId;
    if (!c.menuId.isEmpty())
        id += QStringLiteral(" : ") + c.menuId;
    QString body = QStringLiteral("?subject=PathLoader Error&Body=Error message: ") + c.errorMessage + crlf
                   + QStringLiteral("Time = ")
                   + c.time.toString(formats::ShortDateFormat + u' ' + formats::TimeFormat) + crlf
                   + QStringLiteral("Application = ") + c.application + crlf + QStringLiteral("Title = ") + c.caption
                   + crlf + QStringLiteral("ID = ") + id + crlf;
    for (int i = 0; i < c.addresses.size(); ++i)
        body += QStringLiteral("URL[%1] = ").arg(i) + c.addresses.at(i) + crlf;
    // Only spaces are escaped, after the whole query is built; the link itself is prepended
    // untouched.
    body.replace(u' ', QStringLiteral("%20"));
    return link + body;
}

PathLoaderTips::Failure PathLoaderTips::attemptFailure(const SoapCallOutcome &outcome)
{
    Failure f;
    // A SOAP fault keeps code 0 and no transport, with the fault text as message.
    if (outcome.isFault) {
        f.message = outcome.failure;
        return f;
    }
    if (outcome.httpStatus != 0 && outcome.httpStatus != 200) {
        f.code = outcome.httpStatus;
        f.message = HttpStatusText(outcome.httpStatus, outcome.cause.transport, outcome.failure);
        return f;
    }
    // Transport is set only here, when no HTTP status other than 200 came back, so the advice can
    // match certificate and TLS failures.
    f.transport = outcome.cause.transport;
    if (outcome.cause.transport == wire::HttpFailure::ConnectionLost)
        f.message = t::ConnectionReset;
    else
        f.message = HttpStatusText(0, outcome.cause.transport, outcome.failure);
    return f;
}

} // namespace terminal
