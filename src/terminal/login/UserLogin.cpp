/*
 * Runs a login. Execute checks the required settings, picks the injected or an own network worker
 * and certificate source, and hands the connection data to a modal LoginDialog. It copies the
 * dialog's results only when the user logs in.
 */
#include "UserLogin.h"

#include "ContainerPasswordDialog.h"
#include "DefaultCertificateSource.h"
#include "LoginTexts.h"
#include "LoginDialog.h"
#include "app/Settings.h"
#include "common/FileVersion.h"
#include "service/MessageBox.h"
#include "service/NetworkWorker.h"

#include <QCoreApplication>

namespace terminal {

// The settings file's path is derived from the executable's path.
UserLogin::UserLogin(QObject *parent)
    : QObject(parent), Signature(LoadSignatureSettings(programIniPath(QCoreApplication::applicationFilePath())))
{
}

UserLogin::~UserLogin() = default;

bool UserLogin::Execute()
{
    // The results are reset first, so a failed or cancelled run leaves them empty and zero.
    FSessionKey.clear();
    FTraderID = 0;
    FFirmID = 0;
    FRole = 0;
    if (LoginURL.isEmpty()) {
        MessageBox::information(nullptr, logintext::noLoginUrl(), Caption);
        return false;
    }
    if (SoftwareID.isEmpty()) {
        MessageBox::information(nullptr, logintext::noSoftwareId(), Caption);
        return false;
    }
    NetworkWorker *worker = m_worker;
    if (!worker) {
        // The own worker is made once and kept for later calls.
        if (!m_ownWorker)
            m_ownWorker = std::make_unique<NetworkWorker>();
        worker = m_ownWorker.get();
    }
    CertificateSource *certificates = m_certificates;
    if (!certificates) {
        // An own certificate source is made anew on each call, with the current worker and
        // Signature settings, and it replaces the one before.
        auto own = std::make_unique<DefaultCertificateSource>(*worker, Signature);
        own->setPasswordPrompt(&ContainerPasswordDialog::ask);
        m_ownCertificates = std::move(own);
        certificates = m_ownCertificates.get();
    }

    LoginConnection c;
    c.SoftwareID = SoftwareID;
    c.Version = GetFileVersion(QCoreApplication::applicationFilePath());
    c.LoginURL = LoginURL;
    c.Proxy = Proxy;
    c.ProxyUserName = ProxyUserName;
    c.ProxyPassword = ProxyPassword;
    c.CaFile = CaFile;

    // No parent: the dialog gets its own task-bar button while no other window is shown.
    LoginDialog dialog(*worker, *certificates);
    dialog.setWindowTitle(Caption);
    dialog.setConnection(c);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    FSessionKey = dialog.SessionKey();
    FTraderID = dialog.TraderID();
    FFirmID = dialog.FirmID();
    FRole = dialog.Role();
    return true;
}

} // namespace terminal
