#pragma once
// "Checking for updates" splash: runs the version check while it is shown and closes
// when the check ends. It cannot be closed by the user meanwhile.

#include <QDialog>

class QLabel;

namespace terminal {

class NetworkWorker;
class UpdateCheck;

class UpdateSplash : public QDialog
{
    Q_OBJECT
public:
    struct Input
    {
        QString url; // the service endpoint
        QString softwareId;
        QString version;
        QString proxy; // what the transport uses
        QString proxyUserName;
        QString proxyPassword;
        QString caFile;
    };

    UpdateSplash(NetworkWorker &worker, const Input &input, QWidget *parent = nullptr);

    void reject() override; // ignored while the check runs

    QString ErrMsg() const { return FErrMsg; }
    int ErrCode() const { return FErrCode; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void checkFinished(const QString &message, int code);

    Input m_input;
    UpdateCheck *m_check = nullptr;
    QLabel *lbBackgroundMessage = nullptr;
    QString FErrMsg;
    int FErrCode = 0;
    bool InProcess = false;
    bool m_started = false;
};

} // namespace terminal
