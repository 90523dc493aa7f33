/*
 * A frameless, fixed-size dialog centred on its screen. The first time it is shown it builds a
 * SOAP endpoint from its Input and starts one UpdateCheck. It accepts itself when the check
 * reports finished. While the check runs, InProcess makes both closeEvent and reject ignore
 * closing attempts. Callers read the result afterwards through ErrMsg and ErrCode.
 */
#include "UpdateSplash.h"

#include "DeployTexts.h"
#include "UpdateCheck.h"
#include "service/SoapClient.h"

#include <QCloseEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace terminal {

UpdateSplash::UpdateSplash(NetworkWorker &worker, const Input &input, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_input(input)
{
    setObjectName(QStringLiteral("UpdateSplash"));
    setFixedSize(413, 98);
    auto *layout = new QVBoxLayout(this);
    lbBackgroundMessage = new QLabel(deploytexts::UpdateSplash, this);
    lbBackgroundMessage->setObjectName(QStringLiteral("lbBackgroundMessage"));
    lbBackgroundMessage->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(10);
    lbBackgroundMessage->setFont(f);
    layout->addWidget(lbBackgroundMessage);
    // Centres on the full screen geometry; with no screen the dialog keeps its default position.
    if (const QScreen *s = screen()) {
        const QRect work = s->geometry();
        move(work.x() + (work.width() - width()) / 2, work.y() + (work.height() - height()) / 2);
    }
    m_check = new UpdateCheck(worker, this);
    connect(m_check, &UpdateCheck::finished, this, &UpdateSplash::checkFinished);
}

void UpdateSplash::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show, and m_started keeps the check from being started a second
    // time.
    if (m_started)
        return;
    m_started = true;
    InProcess = true;
    SoapEndpoint endpoint;
    endpoint.url = m_input.url;
    endpoint.proxy.hostPort = m_input.proxy;
    endpoint.proxy.user = m_input.proxyUserName;
    endpoint.proxy.password = m_input.proxyPassword;
    endpoint.caFile = m_input.caFile;
    m_check->start(endpoint, m_input.softwareId, m_input.version);
}

void UpdateSplash::checkFinished(const QString &message, int code)
{
    // InProcess is cleared before accept() so that closing and rejecting work normally again once
    // the check has ended.
    InProcess = false;
    FErrMsg = message;
    FErrCode = code;
    accept();
}

void UpdateSplash::closeEvent(QCloseEvent *event)
{
    if (InProcess)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void UpdateSplash::reject()
{
    if (!InProcess)
        QDialog::reject();
}

} // namespace terminal
