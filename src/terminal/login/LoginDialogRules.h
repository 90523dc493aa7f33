#pragma once
// Decisions of the login dialog that need no widgets: when the login button may be
// pressed, how an attempt's error is shown, what the certificate combo offers.

#include "CertificateSource.h"
#include "LoginTypes.h"

#include <QStringList>

namespace terminal {

struct LoginButtonState
{
    LoginKind mode = lmUndefined;
    bool loginInProcess = false;
    QString userName;
    QString password;
    bool certificateChosen = false; // a combo line with a signing entry is selected
    bool keyPasswordVisible = false;
    QString keyPassword;
};

bool LoginButtonEnabled(const LoginButtonState &state);

// "(" + code + ") " + message when the code is positive, the message alone otherwise.
QString LoginErrorText(const QString &message, int code);

// The combo after a certificate search.
struct CertificateComboContent
{
    QStringList lines;
    QVector<int> entryOf; // per line: index into the entry list, -1 for a line without an entry
    int selected = -1;
    bool enabled = false;
    bool focusRefresh = false; // nothing found: the refresh button takes the focus
    bool runChange = false;    // run the combo-change logic afterwards
};

CertificateComboContent certificateComboContent(const ContainerList &entries, bool searchFailed);

} // namespace terminal
