/*
 * Declares the modal login window: one panel per login mode (signature certificate, ID card, user
 * name and password) and a panel with the login and cancel buttons. The chosen mode is held in
 * FLoginMode. The attempt started by the login button is kept in m_attempt and reaches back
 * through three private methods shaped like LoginInputSource, LoginSuccessSink and LoginErrorSink.
 * A successful answer lands in the F-prefixed fields, which the public accessors read.
 */
#pragma once
// The login dialog: signature, ID-card or password login. It never talks to the
// server itself: each attempt is a login attempt object of the chosen mode, which
// asks the dialog for its input and answers through send-data or send-error.

#include "CertificateSource.h"
#include "LoginTypes.h"

#include <QDialog>
#include <QPointer>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace terminal {

class CertificateComboBox;
class LoginAttempt;
class NetworkWorker;

class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    // Only references are kept, so the worker and the certificate source must outlive the dialog.
    LoginDialog(NetworkWorker &worker, CertificateSource &certificates, QWidget *parent = nullptr);
    ~LoginDialog() override;

    void setConnection(const LoginConnection &connection) { m_connection = connection; }
    const LoginConnection &connection() const { return m_connection; }

    // Until a success is stored, these read as an empty key and zero IDs.
    QString SessionKey() const { return FSessionKey; }
    int TraderID() const { return FTraderID; }
    int FirmID() const { return FFirmID; }
    int Role() const { return FRole; }
    LoginKind LoginMode() const { return FLoginMode; }
    bool IsLoginInProcess() const { return FIsLoginInProcess; }

    // Cancel: ends a running attempt at once (its late answer is dropped).
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void FormActivate();
    void RadioButtonClick(LoginKind mode);
    void ApplyLoginMode();
    void CheckLoginButton();
    void RefreshCertificateList();
    void ComboBoxLoginByEDSCertificateIDChange();
    void ButtonLoginClick();
    void SetLoginInProcess(bool inProcess);
    std::shared_ptr<SigningEntry> selectedEntry() const;

    // Shaped as LoginInputSource: an attempt calls it to collect its mode's input, and the
    // returned LoginInput also carries a connection.
    LoginInput GetDataFromLoginThread() const;
    // Shaped as LoginSuccessSink, whose order is traderID, role, firmID. The accessors above use
    // the order TraderID, FirmID, Role, so arguments must not be passed in accessor order.
    void SendDataFromLoginThread(const QString &sessionKey, int traderID, int role, int firmID);
    // Shaped as LoginErrorSink. The code is an HTTP status, kRefusedByService (-1) or 0, and
    // LoginErrorText adds a prefix only for positive codes.
    void SendErrorFromLoginThread(const QString &message, int errorCode);

    NetworkWorker &m_worker;
    CertificateSource &m_certificates;
    LoginConnection m_connection;

    // While the mode is lmUndefined, LoginButtonEnabled returns false, so no login can start.
    LoginKind FLoginMode = lmUndefined;
    bool FIsInEditMode = false;
    // The entry list behind the combo: CertificateComboContent::entryOf maps each combo line to an
    // index here, or to -1.
    ContainerList FCertificatesList;
    QString FSessionKey;
    int FTraderID = 0;
    int FFirmID = 0;
    int FRole = 0;
    bool FIsLoginInProcess = false;
    bool m_gathering = false; // the certificate list is being gathered
    // QPointer becomes null by itself when the attempt object is destroyed, so a finished attempt
    // leaves no dangling pointer.
    QPointer<LoginAttempt> m_attempt;

    QFrame *PanelLoginByEDS = nullptr;
    QRadioButton *RadioButtonLoginByEDS = nullptr;
    QLabel *LabelLoginByEDSCertificateID = nullptr;
    CertificateComboBox *ComboBoxLoginByEDSCertificateID = nullptr;
    QToolButton *ButtonRefreshCertificateList = nullptr;
    QLabel *LabelLoginByEDSCertificatePassword = nullptr;
    QLineEdit *EditLoginByEDSCertificatePassword = nullptr;

    QFrame *PanelLoginByIDCard = nullptr;
    QRadioButton *RadioButtonLoginByIDCard = nullptr;
    QLabel *LabelLoginByIDCardHeader = nullptr;
    QLabel *LabelLoginByIDCardUL1 = nullptr;
    QLabel *LabelLoginByIDCardUL2 = nullptr;
    QLabel *LabelLoginByIDCardUL2Desc = nullptr;
    QLabel *ImageCardReader = nullptr;
    QLabel *ImageCardReaderDisabled = nullptr;

    QFrame *PanelLoginByPassword = nullptr;
    QRadioButton *RadioButtonLoginByPassword = nullptr;
    QLabel *LabelLoginByPasswordUserName = nullptr;
    QLineEdit *EditLoginByPasswordUserName = nullptr;
    QLabel *LabelLoginByPasswordUserPassword = nullptr;
    QLineEdit *EditLoginByPasswordUserPassword = nullptr;

    QFrame *PanelDecision = nullptr;
    QPushButton *ButtonLogin = nullptr;
    QPushButton *ButtonCancel = nullptr;
};

} // namespace terminal
