/*
 * A modal dialog that fetches the menu and path lists through PathLoaderAttempt and switches among
 * connecting, aborted and error modes. run shows the connecting mode and starts a delay timer
 * whose expiry calls startAttempt. The attempt's signals then either accept the dialog with the
 * data, switch to the error mode with advice tips, or update the address under the status. Each
 * mode change sets the window height from fixed panel heights and keeps its middle inside the work
 * area. init must come before run, since it supplies the addresses, identifiers and proxy fields
 * that every attempt reads.
 */
#include "ConnectionWindow.h"

#include "DeployTexts.h"
#include "PathLoaderAttempt.h"
#include "PathLoaderTips.h"
#include "PathLoaderURLs.h"
#include "ProxyDiscovery.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

namespace terminal {

namespace t = deploytexts;

namespace {
const int ClientWidth = 420;
// The status and actions panels are always shown, so the connecting height is 64 + 49 = 113; the
// error mode with the proxy panel reaches 113 + 228 + 127 = 468.
const int StatusHeight = 64;
const int TipsHeight = 228;
const int ActionsHeight = 49;
const int ProxyHeight = 127;
// The group box's tooltip is shown only inside this rectangle, in the box's own coordinates;
// eventFilter hides it elsewhere.
const QRect ProxyHintArea(64, 4, 37, 9); // over the group box's caption
} // namespace

ConnectionWindow::ConnectionWindow(NetworkWorker &worker, const ProxySources &sources,
                                                 QWidget *parent)
    : QDialog(parent), m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("fmPathLoaderConnection"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    buildUi();

    // The attempt is a child of the dialog, and the destructor aborts it before Qt deletes the
    // children.
    m_attempt = new PathLoaderAttempt(worker, this);
    connect(m_attempt, &PathLoaderAttempt::dataReady, this, &ConnectionWindow::attemptData);
    connect(m_attempt, &PathLoaderAttempt::failed, this, &ConnectionWindow::attemptError);
    connect(m_attempt, &PathLoaderAttempt::trying, this, &ConnectionWindow::attemptTrying);

    FAlwaysVisiblePartHeight = StatusHeight + ActionsHeight;
    FTipsHeight = TipsHeight;
    FProxyHeight = ProxyHeight;

    const ProxyDiscovery discovery(sources);
    FSystemProxy = discovery.SystemProxy();
    const int browser = discovery.DefaultBrowser();
    FDefaultProxy = discovery.DefaultBrowserProxy();
    // Only the entry tagged 0 and the one matching the default browser stay visible; each shows
    // the proxy it would import, or the no-proxy text when that proxy is empty.
    const auto items = pmnuProxy->actions();
    for (QAction *item : items) {
        const int tag = item->data().toInt();
        item->setVisible(tag == 0 || tag == browser);
        if (item->isVisible()) {
            const QString proxy = tag == 0 ? FSystemProxy : FDefaultProxy;
            item->setText(proxy.isEmpty() ? t::NoProxy : proxy);
        }
    }

    // Centred on the screen at the height of the connecting mode.
    resize(ClientWidth, FAlwaysVisiblePartHeight);
    if (const QScreen *screen = this->screen()) {
        const QRect work = screen->availableGeometry();
        move(work.x() + (work.width() - ClientWidth) / 2, work.y() + (work.height() - FAlwaysVisiblePartHeight) / 2);
    }
}

ConnectionWindow::~ConnectionWindow()
{
    // A late answer must not reach a window that is gone.
    m_attempt->abort();
}

void ConnectionWindow::buildUi()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // Without a size constraint the layout does not force its own minimum or maximum, so the fixed
    // height setShowMode sets holds when panels are hidden.
    root->setSizeConstraint(QLayout::SetNoConstraint);

    pnStatus = new QWidget(this);
    pnStatus->setObjectName(QStringLiteral("pnStatus"));
    pnStatus->setFixedHeight(StatusHeight);
    auto *statusLayout = new QHBoxLayout(pnStatus);
    statusLayout->setContentsMargins(16, 8, 16, 8);
    statusLayout->setSpacing(16);
    imgStatus = new QLabel(pnStatus);
    imgStatus->setObjectName(QStringLiteral("imgStatus"));
    imgStatus->setFixedSize(32, 32);
    lblStatus = new QLabel(pnStatus);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    QFont bold = lblStatus->font();
    bold.setBold(true);
    lblStatus->setFont(bold);
    statusLayout->addWidget(imgStatus);
    statusLayout->addWidget(lblStatus, 1);
    root->addWidget(pnStatus);

    pnTips = new QWidget(this);
    pnTips->setObjectName(QStringLiteral("pnTips"));
    pnTips->setFixedHeight(TipsHeight);
    auto *tipsLayout = new QVBoxLayout(pnTips);
    tipsLayout->setContentsMargins(3, 0, 3, 0);
    redtTips = new QTextBrowser(pnTips);
    redtTips->setObjectName(QStringLiteral("redtTips"));
    redtTips->setReadOnly(true);
    // Links are not followed by the browser widget; anchorClicked sends them to redtTipsURLClick,
    // which treats mail links differently.
    redtTips->setOpenLinks(false);
    redtTips->setOpenExternalLinks(false);
    redtTips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(redtTips, &QTextBrowser::anchorClicked, this, &ConnectionWindow::redtTipsURLClick);
    tipsLayout->addWidget(redtTips);
    root->addWidget(pnTips);

    pnActions = new QWidget(this);
    pnActions->setObjectName(QStringLiteral("pnActions"));
    pnActions->setFixedHeight(ActionsHeight);
    auto *actionsLayout = new QHBoxLayout(pnActions);
    btnAbort = new QPushButton(t::Abort, pnActions);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnTryAgain = new QPushButton(t::TryAgain, pnActions);
    btnTryAgain->setObjectName(QStringLiteral("btnTryAgain"));
    actionsLayout->addStretch();
    actionsLayout->addWidget(btnAbort);
    actionsLayout->addWidget(btnTryAgain);
    actionsLayout->addStretch();
    connect(btnAbort, &QPushButton::clicked, this, &ConnectionWindow::btnAbortClick);
    connect(btnTryAgain, &QPushButton::clicked, this, &ConnectionWindow::btnTryAgainClick);
    root->addWidget(pnActions);

    pnProxy = new QWidget(this);
    pnProxy->setObjectName(QStringLiteral("pnProxy"));
    pnProxy->setFixedHeight(ProxyHeight);
    auto *proxyLayout = new QVBoxLayout(pnProxy);
    proxyLayout->setContentsMargins(8, 0, 8, 8);
    gbProxy = new QGroupBox(t::ProxyGroup, pnProxy);
    gbProxy->setObjectName(QStringLiteral("gbProxy"));
    gbProxy->setToolTip(t::ProxyGroupHint);
    // The filter lets eventFilter restrict where the group box's tooltip appears.
    gbProxy->installEventFilter(this);
    auto *grid = new QGridLayout(gbProxy);
    lblProxyServer = new QLabel(t::ProxyServerLabel, gbProxy);
    lblProxyServer->setObjectName(QStringLiteral("lblProxyServer"));
    edtProxyServer = new QLineEdit(gbProxy);
    edtProxyServer->setObjectName(QStringLiteral("edtProxyServer"));
    edtProxyServer->setToolTip(t::ProxyServerHint);
    btnImportProxy = new QPushButton(t::ImportProxy, gbProxy);
    btnImportProxy->setObjectName(QStringLiteral("btnImportProxy"));
    btnImportProxy->setToolTip(t::ImportProxyHint);
    btnImportProxy->setFixedWidth(24);
    lblProxyUser = new QLabel(t::ProxyUserLabel, gbProxy);
    lblProxyUser->setObjectName(QStringLiteral("lblProxyUser"));
    edtProxyUser = new QLineEdit(gbProxy);
    edtProxyUser->setObjectName(QStringLiteral("edtProxyUser"));
    lblProxyPassword = new QLabel(t::ProxyPasswordLabel, gbProxy);
    lblProxyPassword->setObjectName(QStringLiteral("lblProxyPassword"));
    edtProxyPassword = new QLineEdit(gbProxy);
    edtProxyPassword->setObjectName(QStringLiteral("edtProxyPassword"));
    edtProxyPassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(lblProxyServer, 0, 0);
    grid->addWidget(edtProxyServer, 0, 1);
    grid->addWidget(btnImportProxy, 0, 2);
    grid->addWidget(lblProxyUser, 1, 0);
    grid->addWidget(edtProxyUser, 1, 1, 1, 2);
    grid->addWidget(lblProxyPassword, 2, 0);
    grid->addWidget(edtProxyPassword, 2, 1, 1, 2);
    proxyLayout->addWidget(gbProxy);
    root->addWidget(pnProxy);

    pmnuProxy = new QMenu(this);
    pmnuProxy->setObjectName(QStringLiteral("pmnuProxy"));
    // text binds by reference to the namespace-level constants, which outlive this loop.
    const struct
    {
        const char *name;
        const QString &text;
        int tag;
    } items[] = {{"miFirefox", t::MenuFirefox, ProxyDiscovery::Firefox},
                 {"miOpera", t::MenuOpera, ProxyDiscovery::Opera},
                 {"miChrome", t::MenuChrome, ProxyDiscovery::Chrome},
                 {"miSafari", t::MenuSafari, ProxyDiscovery::Safari},
                 {"miIE", t::MenuIE, ProxyDiscovery::InternetExplorer}};
    for (const auto &i : items) {
        QAction *a = pmnuProxy->addAction(i.text);
        a->setObjectName(QLatin1String(i.name));
        // The tag stored here is read back by the constructor to choose visible entries and by
        // pmnuProxyClick to choose the proxy.
        a->setData(i.tag);
    }
    connect(pmnuProxy, &QMenu::triggered, this, &ConnectionWindow::pmnuProxyClick);
    connect(btnImportProxy, &QPushButton::clicked, this, &ConnectionWindow::btnImportProxyClick);

    tmrDelay = new QTimer(this);
    tmrDelay->setObjectName(QStringLiteral("tmrDelay"));
    // The 100 ms interval is only a default; run sets the real delay before starting.
    tmrDelay->setInterval(100);
    connect(tmrDelay, &QTimer::timeout, this, &ConnectionWindow::tmrDelayTimer);
}

void ConnectionWindow::init(const Setup &s)
{
    setWindowTitle(s.caption);
    FAllowSetProxy = s.allowSetProxy;
    FSoftwareID = s.softwareId;
    FMenuID = s.menuId;
    FPathLoaderURL = s.addresses;
    m_caFile = s.caFile;
    m_connectionDelay = s.connectionDelay;
    m_nextAddressAfterMs = s.nextAddressAfterMs;
    m_attempt->setLastAnswered(s.lastAnswered);
    // An empty saved proxy shows the system proxy, which resultProxy turns back into empty.
    edtProxyServer->setText(s.proxy.isEmpty() ? FSystemProxy : s.proxy);
    edtProxyUser->setText(s.proxyUserName);
    edtProxyPassword->setText(s.proxyPassword);
}

int ConnectionWindow::run()
{
    setShowMode(PathLoaderTips::smConnecting);
    // With proxy setting allowed and a delay of 3, the first attempt starts after 3000 ms; a zero
    // delay or a disallowed proxy gives 100 ms.
    tmrDelay->setInterval(FAllowSetProxy && m_connectionDelay > 0 ? m_connectionDelay * 1000 : 100);
    tmrDelay->start();
    return exec();
}

QString ConnectionWindow::resultProxy() const
{
    const QString text = edtProxyServer->text();
    // Unchanged system proxy text is returned empty, so the caller keeps following the system
    // setting.
    return text == FSystemProxy ? QString() : text;
}

QString ConnectionWindow::resultProxyUserName() const
{
    return edtProxyUser->text();
}

QString ConnectionWindow::resultProxyPassword() const
{
    return edtProxyPassword->text();
}

int ConnectionWindow::placeTop(int oldTop, int oldHeight, int newHeight, int workTop, int workBottom)
{
    // Example: top 300, height 113 to 468 gives 300 − 177 = 123, and shrinking back gives 300. The
    // bottom clamp runs last, so a window taller than the work area ends above workTop.
    int top = oldTop - (newHeight - oldHeight) / 2;
    if (top < workTop)
        top = workTop;
    if (top + newHeight > workBottom)
        top = workBottom - newHeight;
    return top;
}

void ConnectionWindow::setShowMode(quint8 mode)
{
    FShowMode = mode;
    // Any mode other than connecting or aborted gets the critical icon.
    const QStyle::StandardPixmap picture = mode == PathLoaderTips::smConnecting ? QStyle::SP_BrowserReload
                                           : mode == PathLoaderTips::smAborted  ? QStyle::SP_MessageBoxWarning
                                                                                : QStyle::SP_MessageBoxCritical;
    imgStatus->setPixmap(style()->standardIcon(picture).pixmap(32, 32));
    btnAbort->setVisible(mode == PathLoaderTips::smConnecting);
    btnTryAgain->setVisible(mode != PathLoaderTips::smConnecting);

    // An error code of −1 keeps the proxy fields disabled even in the error mode.
    const bool proxyEditable = mode != PathLoaderTips::smConnecting && FAllowSetProxy && FErrorCode != -1;
    for (QWidget *w : {static_cast<QWidget *>(lblProxyServer), static_cast<QWidget *>(lblProxyUser),
                       static_cast<QWidget *>(lblProxyPassword), static_cast<QWidget *>(edtProxyServer),
                       static_cast<QWidget *>(edtProxyUser), static_cast<QWidget *>(edtProxyPassword),
                       static_cast<QWidget *>(btnImportProxy)})
        w->setEnabled(proxyEditable);

    // Tips are rebuilt only for the error mode, from the error state attemptError has just stored.
    if (mode == PathLoaderTips::smError)
        fillTips();
    FStatusMessage = PathLoaderTips::statusText(mode, FErrorCode);
    // While connecting, the address being tried shows under the status.
    lblStatus->setText(mode == PathLoaderTips::smConnecting && !m_tryingAddress.isEmpty()
                           ? FStatusMessage + QLatin1Char('\n') + t::TryingAddress.arg(m_tryingAddress)
                           : FStatusMessage);

    const bool showProxy = mode != PathLoaderTips::smConnecting && FAllowSetProxy;
    // Aborted with proxy allowed gives 113 + 127 = 240; connecting always gives 113.
    const int height = FAlwaysVisiblePartHeight + (mode == PathLoaderTips::smError ? FTipsHeight : 0)
                       + (showProxy ? FProxyHeight : 0);
    pnTips->setVisible(mode == PathLoaderTips::smError);
    pnProxy->setVisible(showProxy);

    const QRect old = geometry();
    const QScreen *screen = this->screen();
    // Without a screen a 65536-pixel square stands in for the work area.
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
    setFixedSize(ClientWidth, height);
    // The left edge stays put; the work area's exclusive bottom is y + height, matching placeTop's
    // range.
    move(old.x(), placeTop(old.y(), old.height(), height, work.top(), work.y() + work.height()));
}

void ConnectionWindow::fillTips()
{
    // Only the first address, trimmed, goes into the advice; an empty list passes an empty string.
    const QString first = FPathLoaderURL.isEmpty() ? QString() : FPathLoaderURL.first().trimmed();
    const QString advice = PathLoaderTips::advice(FErrorCode, FAllowSetProxy, first,
                                                  PathLoaderTips::mailLink(PathLoaderURLs::supportMail()), m_transport);
    redtTips->clear();
    redtTips->setHtml(PathLoaderTips::tipsHtml(FErrorMessage, advice));
}

void ConnectionWindow::startAttempt()
{
    // Results of the previous attempt are reset so that a later error mode shows none of them;
    // m_tryingAddress is not reset here.
    FMenuList.clear();
    FPathList.clear();
    FErrorCode = 0;
    m_transport = wire::HttpFailure::None;
    FErrorMessage.clear();
    InProcess = true;
    PathLoaderAttempt::Input in;
    in.addresses = FPathLoaderURL;
    // The edit's text goes through resultProxy, so an unchanged system proxy arrives empty and
    // transportProxy decides from both values.
    in.proxy.hostPort = ProxyDiscovery::transportProxy(resultProxy(), FSystemProxy);
    in.proxy.user = edtProxyUser->text();
    in.proxy.password = edtProxyPassword->text();
    in.SoftwareID = FSoftwareID;
    in.MenuID = FMenuID;
    in.caFile = m_caFile;
    in.nextAddressAfterMs = m_nextAddressAfterMs;
    m_attempt->start(in);
}

void ConnectionWindow::tmrDelayTimer()
{
    // Stopping first makes the timer single-shot, so only one attempt starts per run.
    tmrDelay->stop();
    startAttempt();
}

void ConnectionWindow::btnAbortClick()
{
    tmrDelay->stop();
    // Abort may come during the delay, before any attempt exists; the mode still becomes aborted.
    if (InProcess) {
        m_attempt->abort();
        InProcess = false;
    }
    setShowMode(PathLoaderTips::smAborted);
}

void ConnectionWindow::btnTryAgainClick()
{
    setShowMode(PathLoaderTips::smConnecting);
    // Try again starts at once, without the delay timer.
    startAttempt();
}

void ConnectionWindow::btnImportProxyClick()
{
    pmnuProxy->popup(QCursor::pos());
}

void ConnectionWindow::pmnuProxyClick(QAction *item)
{
    // Tag 0 imports the system proxy and any other entry the default browser's; hidden entries
    // cannot be triggered.
    edtProxyServer->setText(item->data().toInt() == 0 ? FSystemProxy : FDefaultProxy);
}

void ConnectionWindow::redtTipsURLClick(const QUrl &url)
{
    const QString link = url.toString();
    // Only mail links get the error and setup context; other links open unchanged.
    if (!PathLoaderTips::isMailLink(link)) {
        m_openUrl(url);
        return;
    }
    PathLoaderTips::MailContext c;
    c.errorMessage = FErrorMessage;
    c.time = QDateTime::currentDateTime();
    c.application = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    c.caption = windowTitle();
    c.softwareId = FSoftwareID;
    c.menuId = FMenuID;
    c.addresses = FPathLoaderURL;
    // The mail text is parsed tolerantly, since it carries spaces and other characters unescaped.
    m_openUrl(QUrl(PathLoaderTips::mailtoText(link, c), QUrl::TolerantMode));
}

void ConnectionWindow::attemptData(const QString &menu, const QString &paths)
{
    InProcess = false;
    FMenuList = menu;
    FPathList = paths;
    // Accepting ends the exec in run with Accepted; the caller then reads MenuList and PathList.
    accept();
}

void ConnectionWindow::attemptError(const QString &message, int code, wire::HttpFailure transport)
{
    InProcess = false;
    FErrorMessage = PathLoaderTips::shownError(message, code);
    FErrorCode = code;
    m_transport = transport;
    // Clearing the address keeps the next connecting mode from showing it until attemptTrying
    // reports again.
    m_tryingAddress.clear();
    setShowMode(PathLoaderTips::smError);
}

void ConnectionWindow::attemptTrying(const QString &address)
{
    m_tryingAddress = address;
    // Outside the connecting mode the address is only stored; setShowMode shows it on the next
    // switch to connecting.
    if (FShowMode == PathLoaderTips::smConnecting)
        lblStatus->setText(FStatusMessage + QLatin1Char('\n') + t::TryingAddress.arg(address));
}

QString ConnectionWindow::lastAnswered() const
{
    return m_attempt->lastAnswered();
}

void ConnectionWindow::reject()
{
    tmrDelay->stop();
    // Abort is called even when no attempt runs, so closing during the delay is covered.
    m_attempt->abort();
    InProcess = false;
    QDialog::reject();
}

bool ConnectionWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == gbProxy && event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        // Outside the caption area the tooltip is hidden and the event consumed; inside, the
        // default handling shows gbProxy's tooltip.
        if (!ProxyHintArea.contains(help->pos())) {
            QToolTip::hideText();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace terminal
