/*
 * Login-dialog decisions written as plain functions of their arguments, so they can be checked
 * without building any widget.
 */
#include "LoginDialogRules.h"

#include "LoginTexts.h"
#include "SigningEntry.h"

namespace terminal {

bool LoginButtonEnabled(const LoginButtonState &s)
{
    if (s.loginInProcess)
        return false;
    switch (s.mode) {
    case lmPassword:
        return !s.userName.trimmed().isEmpty() && !s.password.trimmed().isEmpty();
    case lmEDS:
        // The key password counts only while its field is visible. A visible field holding only
        // spaces trims to empty and keeps the button off.
        return s.certificateChosen && (!s.keyPasswordVisible || !s.keyPassword.trimmed().isEmpty());
    case lmIDCard:
        return true;
    case lmUndefined:
        break;
    }
    return false;
}

QString LoginErrorText(const QString &message, int code)
{
    if (code > 0)
        return QStringLiteral("(%1) ").arg(code) + message;
    return message;
}

CertificateComboContent certificateComboContent(const ContainerList &entries, bool searchFailed)
{
    CertificateComboContent c;
    if (searchFailed) {
        c.lines << logintext::certificateSearchFailed();
        c.entryOf << -1;
        c.selected = 0;
        return c;
    }
    for (int i = 0; i < entries.size(); ++i) {
        // A null entry gets no line, but i still counts it, so entryOf keeps pointing at the right
        // list index.
        if (!entries.at(i))
            continue;
        c.lines << entries.at(i)->DisplayLine();
        c.entryOf << i;
    }
    if (c.lines.isEmpty()) {
        c.lines << logintext::noCertificates();
        c.entryOf << -1;
        c.selected = 0;
        c.focusRefresh = true;
        return c;
    }
    c.enabled = true;
    c.runChange = true;
    // A single certificate is preselected; with several, nothing is selected, so the user must
    // choose.
    c.selected = c.lines.size() == 1 ? 0 : -1;
    return c;
}

} // namespace terminal
