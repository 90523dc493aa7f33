#pragma once
// The path loader's connection window: connecting, aborted and error modes, the
// error tips with links, the proxy fields with the import menu, Abort / Try again.

#include <QDialog>
#include <QStringList>
#include <functional>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTextBrowser;
class QTimer;
class QUrl;

namespace wire {
enum class HttpFailure;
} // namespace wire

namespace terminal {

class NetworkWorker;
class PathLoaderAttempt;
class ProxySources;

class ConnectionWindow : public QDialog
{
    Q_OBJECT
public:
    struct Setup
    {
        QString caption;
        QStringList addresses;
        int connectionDelay = 3;
        bool allowSetProxy = true;
        QString softwareId;
        QString menuId;
        QString proxy;
        QString proxyUserName;
        QString proxyPassword;
        QString caFile;
        int nextAddressAfterMs = 8000; // a silent address is left after this when others remain
        QString lastAnswered;          // a round starts at this address
    };

    ConnectionWindow(NetworkWorker &worker, const ProxySources &sources, QWidget *parent = nullptr);
    ~ConnectionWindow() override;

    void reject() override; // also while an attempt runs: it is cancelled first

    void init(const Setup &setup);
    // Mode 0, the delay timer, then modal until success (Accepted) or closing.
    int run();

    QString MenuList() const { return FMenuList; }
    QString PathList() const { return FPathList; }
    QString ErrorMessage() const { return FErrorMessage; }
    int ErrorCode() const { return FErrorCode; }
    int ShowMode() const { return FShowMode; }
    QString SystemProxy() const { return FSystemProxy; }
    // The address that answered most recently, for the next run.
    QString lastAnswered() const;
    bool isInProcess() const { return InProcess; }
    // The proxy as the caller keeps it: empty while the edit shows the system proxy.
    QString resultProxy() const;
    QString resultProxyUserName() const;
    QString resultProxyPassword() const;

    // How links of the tips are opened (the desktop's handler by default).
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { m_openUrl = std::move(opener); }

    // New top of a window whose height changes, kept on its old middle and inside the
    // work area [workTop, workBottom).
    static int placeTop(int oldTop, int oldHeight, int newHeight, int workTop, int workBottom);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void setShowMode(quint8 mode);
    void startAttempt();
    void fillTips();
    void tmrDelayTimer();
    void btnAbortClick();
    void btnTryAgainClick();
    void btnImportProxyClick();
    void pmnuProxyClick(QAction *item);
    void redtTipsURLClick(const QUrl &url);
    void attemptData(const QString &menu, const QString &paths);
    void attemptError(const QString &message, int code, wire::HttpFailure transport);
    void attemptTrying(const QString &address);

    PathLoaderAttempt *m_attempt = nullptr;
    std::function<bool(const QUrl &)> m_openUrl;

    QWidget *pnStatus = nullptr;
    QWidget *pnTips = nullptr;
    QWidget *pnActions = nullptr;
    QWidget *pnProxy = nullptr;
    QLabel *imgStatus = nullptr;
    QLabel *lblStatus = nullptr;
    QTextBrowser *redtTips = nullptr;
    QPushButton *btnAbort = nullptr;
    QPushButton *btnTryAgain = nullptr;
    QGroupBox *gbProxy = nullptr;
    QLabel *lblProxyServer = nullptr;
    QLabel *lblProxyUser = nullptr;
    QLabel *lblProxyPassword = nullptr;
    QLineEdit *edtProxyServer = nullptr;
    QLineEdit *edtProxyUser = nullptr;
    QLineEdit *edtProxyPassword = nullptr;
    QPushButton *btnImportProxy = nullptr;
    QMenu *pmnuProxy = nullptr;
    QTimer *tmrDelay = nullptr;

    bool InProcess = false;
    int FAlwaysVisiblePartHeight = 0;
    int FTipsHeight = 0;
    int FProxyHeight = 0;
    quint8 FShowMode = 0;
    QString FStatusMessage;
    int FErrorCode = 0;
    wire::HttpFailure m_transport{}; // HttpFailure::None
    QString m_tryingAddress;
    int m_nextAddressAfterMs = 8000;
    QString FSystemProxy;
    QString FDefaultProxy;
    bool FAllowSetProxy = true;
    QStringList FPathLoaderURL;
    QString FSoftwareID;
    QString FMenuID;
    QString FMenuList;
    QString FPathList;
    QString FErrorMessage;
    QString m_caFile;
    int m_connectionDelay = 3;
};

} // namespace terminal
