/*
 * A fixed-size login dialog with three exclusive ways to log in, each on its own panel: a
 * certificate from a key container, an ID card, or a user name with a password. FLoginMode holds
 * the chosen way. ApplyLoginMode sets the enabling, colours and bevels for it, and
 * CheckLoginButton decides the Login button through LoginButtonEnabled. FIsInEditMode stops the
 * combo box's change handler and the button check while the code itself fills or clears controls.
 * Login creates a LoginAttempt of the mode's kind. The attempt pulls its input from
 * GetDataFromLoginThread and reports through SendDataFromLoginThread or SendErrorFromLoginThread.
 */
#include "LoginDialog.h"

#include "CertificateComboBox.h"
#include "LoginDialogRules.h"
#include "LoginTexts.h"
#include "PasswordLogin.h"
#include "SignatureLogin.h"
#include "IdCardLogin.h"
#include "SigningEntry.h"
#include "common/ui/Captions.h"
#include "service/MessageBox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace terminal {

namespace {

const QColor kSilver(192, 192, 192);
const QColor kMaroon(128, 0, 0);
const QColor kPasswordPanel(248, 236, 215);
const QColor kMoneyGreen(192, 220, 192);

// Creates a named child at a fixed geometry. The whole dialog is laid out by absolute coordinates
// within its 408×384 size.
template<typename W>
W *make(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *w = new W(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(geometry);
    return w;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, const QRect &geometry, bool bold = false)
{
    auto *l = make<QLabel>(parent, name, geometry);
    l->setText(text);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

// Auto-fill is what makes the Window colour paint as the panel's background.
QFrame *panel(QWidget *parent, const char *name, const QRect &geometry, const QColor &colour)
{
    auto *p = make<QFrame>(parent, name, geometry);
    p->setFrameShape(QFrame::NoFrame);
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, colour);
    p->setPalette(pal);
    return p;
}

// Every radio button sits at the same spot in its own panel, with maroon text.
QRadioButton *radio(QWidget *parent, const char *name, const QString &text)
{
    auto *r = make<QRadioButton>(parent, name, QRect(8, 6, 392, 18));
    r->setText(text);
    QPalette pal = r->palette();
    pal.setColor(QPalette::WindowText, kMaroon);
    r->setPalette(pal);
    return r;
}

void setBase(QWidget *w, const QColor &colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, colour);
    w->setPalette(pal);
}

void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    w->setPalette(pal);
}

// Only the active mode's panel gets a raised bevel; the others get no frame.
void setBevel(QFrame *p, bool on)
{
    p->setFrameShape(on ? QFrame::Panel : QFrame::NoFrame);
    p->setFrameShadow(QFrame::Raised);
}

// Draws on a 64-unit grid scaled to 44 pixels, in colour for the active ID-card mode and in grey
// otherwise.
QPixmap cardReaderPicture(bool coloured)
{
    QPixmap pm(44, 44);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(44.0 / 64, 44.0 / 64);
    const QColor body = coloured ? QColor(46, 92, 160) : QColor(150, 150, 150);
    const QColor card = coloured ? QColor(236, 196, 64) : QColor(200, 200, 200);
    p.setPen(Qt::NoPen);
    p.setBrush(card);
    p.drawRoundedRect(QRectF(18, 4, 28, 36), 3, 3);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(6, 26, 52, 32), 6, 6);
    p.setBrush(coloured ? QColor(90, 200, 90) : QColor(120, 120, 120));
    p.drawEllipse(QRectF(44, 46, 6, 6));
    return pm;
}

} // namespace

LoginDialog::LoginDialog(NetworkWorker &worker, CertificateSource &certificates, QWidget *parent)
    : QDialog(parent), m_worker(worker), m_certificates(certificates)
{
    setObjectName(QStringLiteral("fmClientLogin"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // Only the title and close buttons are shown, and the fixed size matches the absolute layout
    // in buildControls.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(408, 384);
    buildControls();
}

// The attempt is cancelled here, while the dialog's members are still whole. Its own destructor
// would only run later, from ~QObject, when children are deleted.
LoginDialog::~LoginDialog()
{
    if (m_attempt)
        m_attempt->cancel();
}

void LoginDialog::buildControls()
{
    PanelLoginByEDS = panel(this, "PanelLoginByEDS", QRect(0, 0, 408, 139), kMoneyGreen);
    RadioButtonLoginByEDS = radio(PanelLoginByEDS, "RadioButtonLoginByEDS", logintext::radioEds());
    // The button starts checked, but FLoginMode stays lmUndefined until FormActivate applies the
    // EDS mode.
    RadioButtonLoginByEDS->setChecked(true);
    LabelLoginByEDSCertificateID = label(PanelLoginByEDS, "LabelLoginByEDSCertificateID",
                                         logintext::chooseCertificate(), QRect(26, 28, 340, 16), true);
    ComboBoxLoginByEDSCertificateID = make<CertificateComboBox>(PanelLoginByEDS, "ComboBoxLoginByEDSCertificateID",
                                                                QRect(26, 46, 324, 40));
    ButtonRefreshCertificateList = make<QToolButton>(PanelLoginByEDS, "ButtonRefreshCertificateList",
                                                     QRect(356, 50, 32, 32));
    ButtonRefreshCertificateList->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    ButtonRefreshCertificateList->setToolTip(logintext::refreshCertificatesHint());
    LabelLoginByEDSCertificatePassword = label(PanelLoginByEDS, "LabelLoginByEDSCertificatePassword",
                                               logintext::keyPassword(), QRect(26, 92, 340, 16), true);
    // The key password row stays hidden and disabled until the selected entry needs a password.
    LabelLoginByEDSCertificatePassword->hide();
    EditLoginByEDSCertificatePassword = make<QLineEdit>(PanelLoginByEDS, "EditLoginByEDSCertificatePassword",
                                                        QRect(26, 110, 324, 21));
    EditLoginByEDSCertificatePassword->setEchoMode(QLineEdit::Password);
    EditLoginByEDSCertificatePassword->hide();
    EditLoginByEDSCertificatePassword->setEnabled(false);

    PanelLoginByIDCard = panel(this, "PanelLoginByIDCard", QRect(0, 139, 408, 126), kMoneyGreen);
    RadioButtonLoginByIDCard = radio(PanelLoginByIDCard, "RadioButtonLoginByIDCard", logintext::radioIdCard());
    LabelLoginByIDCardHeader = label(PanelLoginByIDCard, "LabelLoginByIDCardHeader", logintext::idCardHeader(),
                                     QRect(26, 28, 310, 16), true);
    LabelLoginByIDCardUL1 = label(PanelLoginByIDCard, "LabelLoginByIDCardUL1", logintext::idCardLine1(),
                                  QRect(26, 46, 310, 16));
    LabelLoginByIDCardUL2 = label(PanelLoginByIDCard, "LabelLoginByIDCardUL2", logintext::idCardLine2(),
                                  QRect(26, 68, 378, 16));
    LabelLoginByIDCardUL2Desc = label(PanelLoginByIDCard, "LabelLoginByIDCardUL2Desc",
                                      logintext::idCardLine2Desc(), QRect(20, 86, 388, 16));
    QFont italic = LabelLoginByIDCardUL2Desc->font();
    italic.setItalic(true);
    LabelLoginByIDCardUL2Desc->setFont(italic);
    // Both pictures share one place and only one is visible at a time. ApplyLoginMode swaps them.
    ImageCardReader = make<QLabel>(PanelLoginByIDCard, "ImageCardReader", QRect(350, 22, 44, 44));
    ImageCardReader->setPixmap(cardReaderPicture(true));
    ImageCardReaderDisabled = make<QLabel>(PanelLoginByIDCard, "ImageCardReaderDisabled", QRect(350, 22, 44, 44));
    ImageCardReaderDisabled->setPixmap(cardReaderPicture(false));
    ImageCardReader->hide();

    PanelLoginByPassword = panel(this, "PanelLoginByPassword", QRect(0, 265, 408, 67), kPasswordPanel);
    RadioButtonLoginByPassword = radio(PanelLoginByPassword, "RadioButtonLoginByPassword",
                                       logintext::radioPassword());
    LabelLoginByPasswordUserName = label(PanelLoginByPassword, "LabelLoginByPasswordUserName",
                                         logintext::userName(), QRect(26, 27, 110, 16));
    EditLoginByPasswordUserName = make<QLineEdit>(PanelLoginByPassword, "EditLoginByPasswordUserName",
                                                  QRect(140, 25, 210, 19));
    LabelLoginByPasswordUserPassword = label(PanelLoginByPassword, "LabelLoginByPasswordUserPassword",
                                             logintext::password(), QRect(26, 47, 110, 16));
    EditLoginByPasswordUserPassword = make<QLineEdit>(PanelLoginByPassword, "EditLoginByPasswordUserPassword",
                                                      QRect(140, 45, 210, 19));
    EditLoginByPasswordUserPassword->setEchoMode(QLineEdit::Password);

    PanelDecision = make<QFrame>(this, "PanelDecision", QRect(0, 332, 408, 52));
    ButtonLogin = make<QPushButton>(PanelDecision, "ButtonLogin", QRect(70, 12, 200, 28));
    ButtonLogin->setText(logintext::loginButton());
    ButtonLogin->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ButtonLogin->setDefault(true);
    // Disabled until CheckLoginButton finds the input complete.
    ButtonLogin->setEnabled(false);
    ButtonCancel = make<QPushButton>(PanelDecision, "ButtonCancel", QRect(280, 12, 110, 28));
    ButtonCancel->setText(logintext::cancelButton());
    ButtonCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    // Cancel is not auto-default, so Enter reaches the default Login button.
    ButtonCancel->setAutoDefault(false);

    // The three ways sit on different panels: one group keeps them exclusive.
    auto *ways = new QButtonGroup(this);
    for (QRadioButton *r : {RadioButtonLoginByEDS, RadioButtonLoginByIDCard, RadioButtonLoginByPassword})
        ways->addButton(r);
    captions::link(LabelLoginByEDSCertificateID, ComboBoxLoginByEDSCertificateID);
    // The caption asks the user to choose: the list is named for what it holds, and
    // the request, with the keys that answer it, is its description.
    captions::name(ComboBoxLoginByEDSCertificateID, logintext::certificateListName());
    ComboBoxLoginByEDSCertificateID->setAccessibleDescription(logintext::certificateListDescription());
    captions::link(LabelLoginByEDSCertificatePassword, EditLoginByEDSCertificatePassword);
    captions::link(LabelLoginByPasswordUserName, EditLoginByPasswordUserName);
    captions::link(LabelLoginByPasswordUserPassword, EditLoginByPasswordUserPassword);
    captions::name(ButtonRefreshCertificateList, logintext::refreshCertificatesHint());

    connect(RadioButtonLoginByEDS, &QRadioButton::clicked, this, [this] { RadioButtonClick(lmEDS); });
    connect(RadioButtonLoginByIDCard, &QRadioButton::clicked, this, [this] { RadioButtonClick(lmIDCard); });
    connect(RadioButtonLoginByPassword, &QRadioButton::clicked, this, [this] { RadioButtonClick(lmPassword); });
    for (QLineEdit *e : {EditLoginByPasswordUserName, EditLoginByPasswordUserPassword,
                         EditLoginByEDSCertificatePassword})
        connect(e, &QLineEdit::textChanged, this, &LoginDialog::CheckLoginButton);
    // Only selections made by the user run the handler. Selections made in edit mode are handled
    // by their callers.
    connect(ComboBoxLoginByEDSCertificateID, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        if (!FIsInEditMode)
            ComboBoxLoginByEDSCertificateIDChange();
    });
    connect(ButtonRefreshCertificateList, &QToolButton::clicked, this, &LoginDialog::RefreshCertificateList);
    connect(ButtonLogin, &QPushButton::clicked, this, &LoginDialog::ButtonLoginClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &LoginDialog::reject);
}

void LoginDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only while no mode is set, so a later show does not restart the search. The zero-delay timer
    // runs after the show event returns.
    if (FLoginMode == lmUndefined)
        QTimer::singleShot(0, this, &LoginDialog::FormActivate); // after the first paint
}

void LoginDialog::FormActivate()
{
    // Guards against two queued calls when the dialog is shown twice before the first call runs.
    if (FLoginMode != lmUndefined)
        return;
    FLoginMode = lmEDS;
    ApplyLoginMode();
    // The search runs after the mode is applied, so the EDS controls are already enabled for its
    // result.
    RefreshCertificateList();
}

// Switching away from EDS aborts a running search, and a mode change reapplies everything.
// Otherwise only the checked states are restored.
void LoginDialog::RadioButtonClick(LoginKind mode)
{
    // Another mode needs no certificate list: a search still waiting for a service ends.
    if (m_gathering && mode != lmEDS)
        m_certificates.AbortContainerList();
    if (mode != FLoginMode) {
        FLoginMode = mode;
        ApplyLoginMode();
        return;
    }
    // A click on the current mode's radio button toggled it off: keep it checked.
    RadioButtonLoginByEDS->setChecked(FLoginMode == lmEDS);
    RadioButtonLoginByIDCard->setChecked(FLoginMode == lmIDCard);
    RadioButtonLoginByPassword->setChecked(FLoginMode == lmPassword);
}

void LoginDialog::ApplyLoginMode()
{
    const bool password = FLoginMode == lmPassword;
    const bool eds = FLoginMode == lmEDS;
    const bool idCard = FLoginMode == lmIDCard;
    RadioButtonLoginByEDS->setChecked(eds);
    RadioButtonLoginByIDCard->setChecked(idCard);
    RadioButtonLoginByPassword->setChecked(password);

    EditLoginByPasswordUserName->setEnabled(password);
    EditLoginByPasswordUserPassword->setEnabled(password);
    EditLoginByEDSCertificatePassword->setEnabled(eds);
    ButtonRefreshCertificateList->setEnabled(eds);
    ComboBoxLoginByEDSCertificateID->setEnabled(eds);

    // Edit mode keeps the clearing and the index reset from running the change handler and the
    // button check on each step. The handler is then called once to hide the key password row,
    // since no entry is selected. Every mode switch therefore drops the chosen certificate.
    FIsInEditMode = true;
    EditLoginByPasswordUserName->clear();
    EditLoginByPasswordUserPassword->clear();
    ComboBoxLoginByEDSCertificateID->setCurrentIndex(-1);
    ComboBoxLoginByEDSCertificateIDChange();
    FIsInEditMode = false;
    // One check after leaving edit mode covers all the changes made above.
    CheckLoginButton();

    // The application's Base colour marks the active fields, and silver greys out the others.
    const QColor window = QApplication::palette().color(QPalette::Base);
    const QColor windowText = QApplication::palette().color(QPalette::WindowText);
    setBase(EditLoginByPasswordUserName, password ? window : kSilver);
    setBase(EditLoginByPasswordUserPassword, password ? window : kSilver);
    setBase(EditLoginByEDSCertificatePassword, eds ? window : kSilver);
    setBase(ComboBoxLoginByEDSCertificateID, eds ? window : kSilver);
    for (QLabel *l : {LabelLoginByIDCardHeader, LabelLoginByIDCardUL1, LabelLoginByIDCardUL2,
                      LabelLoginByIDCardUL2Desc})
        setTextColour(l, idCard ? windowText : kSilver);
    ImageCardReader->setVisible(idCard);
    ImageCardReaderDisabled->setVisible(!idCard);
    setBevel(PanelLoginByPassword, password);
    setBevel(PanelLoginByEDS, eds);
    setBevel(PanelLoginByIDCard, idCard);

    if (password)
        EditLoginByPasswordUserName->setFocus();
}

// In edit mode the caller checks later. keyPasswordVisible uses isHidden, so it reflects the
// field's own flag even before the dialog is shown.
void LoginDialog::CheckLoginButton()
{
    if (FIsInEditMode)
        return;
    LoginButtonState s;
    s.mode = FLoginMode;
    s.loginInProcess = FIsLoginInProcess;
    s.userName = EditLoginByPasswordUserName->text();
    s.password = EditLoginByPasswordUserPassword->text();
    s.certificateChosen = selectedEntry() != nullptr;
    s.keyPasswordVisible = !EditLoginByEDSCertificatePassword->isHidden();
    s.keyPassword = EditLoginByEDSCertificatePassword->text();
    ButtonLogin->setEnabled(LoginButtonEnabled(s));
}

std::shared_ptr<SigningEntry> LoginDialog::selectedEntry() const
{
    // Each item's data is an index into FCertificatesList. Example: data 2 with three entries
    // gives entry 2. The searching line's -1, non-integer data or an index out of range gives
    // null.
    const int i = ComboBoxLoginByEDSCertificateID->currentIndex();
    if (i < 0)
        return nullptr;
    bool ok = false;
    const int entry = ComboBoxLoginByEDSCertificateID->itemData(i).toInt(&ok);
    if (!ok || entry < 0 || entry >= FCertificatesList.size())
        return nullptr;
    return FCertificatesList.at(entry);
}

void LoginDialog::RefreshCertificateList()
{
    // Returns at once if a search is already waiting, for example when refresh is reached from
    // within the nested loop.
    if (m_gathering)
        return;
    // Lets the searching line paint before the search starts, without letting clicks through.
    // GetContainerList's own loop does let user input in.
    const auto paint = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    CertificateComboBox *combo = ComboBoxLoginByEDSCertificateID;
    FIsInEditMode = true;
    FCertificatesList.clear();
    EditLoginByEDSCertificatePassword->clear();
    combo->clear();
    combo->addItem(logintext::searchingCertificates(), -1);
    paint();
    combo->setCurrentIndex(0);
    paint();
    combo->setEnabled(false);
    paint();

    // The user may cancel or change mode meanwhile: both end the search at once.
    ContainerList entries;
    QString error;
    // m_gathering lets a mode change or cancel during the wait abort the search, and stops a
    // second refresh.
    m_gathering = true;
    ButtonRefreshCertificateList->setEnabled(false);
    const bool found = m_certificates.GetContainerList(&entries, &error);
    m_gathering = false;
    FIsInEditMode = true; // a mode change meanwhile ended the edit mode
    // On failure the list stays empty, and certificateComboContent receives !found to show the
    // failure.
    if (found)
        FCertificatesList = entries;
    // The mode may have changed during the search. The list is still filled, but it is selectable
    // and acted on only in EDS mode.
    const bool eds = FLoginMode == lmEDS;
    ButtonRefreshCertificateList->setEnabled(eds);
    const CertificateComboContent content = certificateComboContent(FCertificatesList, !found);
    combo->clear();
    // entryOf gives each line's index into FCertificatesList, the data that selectedEntry reads
    // back.
    for (int i = 0; i < content.lines.size(); ++i)
        combo->addItem(content.lines.at(i), content.entryOf.at(i));
    combo->setCurrentIndex(eds ? content.selected : -1);
    combo->setEnabled(content.enabled && eds);
    if (content.focusRefresh && eds)
        ButtonRefreshCertificateList->setFocus();
    if (content.runChange && eds)
        ComboBoxLoginByEDSCertificateIDChange();
    FIsInEditMode = false;
    CheckLoginButton();
}

void LoginDialog::ComboBoxLoginByEDSCertificateIDChange()
{
    const std::shared_ptr<SigningEntry> entry = selectedEntry();
    if (!entry) {
        LabelLoginByEDSCertificatePassword->hide();
        EditLoginByEDSCertificatePassword->hide();
        EditLoginByEDSCertificatePassword->setEnabled(false);
        return;
    }
    // The caller's edit mode is saved and restored, so a call from ApplyLoginMode or
    // RefreshCertificateList stays in it. The password field's clear and focus then do not run the
    // check early.
    const bool wasInEditMode = FIsInEditMode;
    FIsInEditMode = true;
    // The entry itself decides whether its container asks for a password.
    const bool needsPassword = entry->needsPassword();
    LabelLoginByEDSCertificatePassword->setVisible(needsPassword);
    EditLoginByEDSCertificatePassword->setVisible(needsPassword);
    EditLoginByEDSCertificatePassword->setEnabled(needsPassword);
    if (needsPassword)
        EditLoginByEDSCertificatePassword->setFocus();
    else
        EditLoginByEDSCertificatePassword->clear();
    FIsInEditMode = wasInEditMode;
    CheckLoginButton();
}

// Disabling the panels keeps the mode and the inputs fixed during a login. Cancel sits on
// PanelDecision and stays usable.
void LoginDialog::SetLoginInProcess(bool inProcess)
{
    FIsLoginInProcess = inProcess;
    PanelLoginByEDS->setEnabled(!inProcess);
    PanelLoginByIDCard->setEnabled(!inProcess);
    PanelLoginByPassword->setEnabled(!inProcess);
    if (inProcess)
        ButtonLogin->setEnabled(false);
    else
        CheckLoginButton();
}

void LoginDialog::ButtonLoginClick()
{
    // Also while a search still ends: the modes that may log in meanwhile need no list.
    if (FIsLoginInProcess || !ButtonLogin->isEnabled())
        return;
    SetLoginInProcess(true);
    // The previous result is cleared, so a failed login leaves no stale session key.
    FSessionKey.clear();
    FTraderID = 0;
    FFirmID = 0;
    FRole = 0;

    // The sinks and the input source call back into this dialog. The attempt is its child, and the
    // destructor cancels it.
    auto sendError = [this](const QString &message, int code) { SendErrorFromLoginThread(message, code); };
    auto sendData = [this](const QString &key, int trader, int role, int firm) {
        SendDataFromLoginThread(key, trader, role, firm);
    };
    auto getData = [this] { return GetDataFromLoginThread(); };
    // The previous attempt has already ended and is freed through the event loop.
    if (m_attempt)
        m_attempt->deleteLater();
    switch (FLoginMode) {
    case lmPassword:
        m_attempt = new PasswordLogin(m_worker, sendError, sendData, getData, this);
        break;
    case lmEDS:
        m_attempt = new SignatureLogin(m_worker, m_certificates, sendError, sendData, getData, this);
        break;
    case lmIDCard:
        m_attempt = new IdCardLogin(m_worker, m_certificates, sendError, sendData, getData, this);
        break;
    case lmUndefined:
        // No mode is set yet, so the in-process state is undone without starting anything.
        SetLoginInProcess(false);
        return;
    }
    m_attempt->start();
}

// The attempt reads this once, in start(). Both passwords are trimmed, so leading and trailing
// spaces never reach the service. The ID-card mode takes only the connection.
LoginInput LoginDialog::GetDataFromLoginThread() const
{
    LoginInput in;
    in.connection = m_connection;
    switch (FLoginMode) {
    case lmPassword:
        in.Login = EditLoginByPasswordUserName->text().trimmed();
        in.Password = EditLoginByPasswordUserPassword->text().trimmed();
        break;
    case lmEDS:
        in.Container = selectedEntry();
        in.Password = EditLoginByEDSCertificatePassword->text().trimmed();
        break;
    case lmIDCard:
    case lmUndefined:
        break;
    }
    return in;
}

// The in-process state ends before the values are stored, and accept() closes the dialog. The
// stored values are what the caller reads after exec().
void LoginDialog::SendDataFromLoginThread(const QString &sessionKey, int traderID, int role, int firmID)
{
    SetLoginInProcess(false);
    FSessionKey = sessionKey;
    FTraderID = traderID;
    FFirmID = firmID;
    FRole = role;
    accept();
}

// The current mode's password field is cleared and focused for a retry; in EDS mode only when the
// key password row is shown. The message box comes after the dialog's state is restored.
void LoginDialog::SendErrorFromLoginThread(const QString &message, int errorCode)
{
    SetLoginInProcess(false);
    const QString text = LoginErrorText(message, errorCode);
    if (FLoginMode == lmPassword) {
        EditLoginByPasswordUserPassword->clear();
        EditLoginByPasswordUserPassword->setFocus();
    } else if (FLoginMode == lmEDS && !EditLoginByEDSCertificatePassword->isHidden()) {
        EditLoginByEDSCertificatePassword->clear();
        EditLoginByEDSCertificatePassword->setFocus();
    }
    MessageBox::information(this, text, windowTitle());
}

void LoginDialog::reject()
{
    // The search is aborted first, so RefreshCertificateList's wait can return. The attempt is
    // cancelled so that its sinks never fire after the dialog closes.
    if (m_gathering)
        m_certificates.AbortContainerList();
    if (FIsLoginInProcess) {
        if (m_attempt)
            m_attempt->cancel();
        SetLoginInProcess(false);
    }
    QDialog::reject();
}

} // namespace terminal
