#pragma once
// What the login dialog and its attempts exchange: the mode, the input an attempt
// asks for when it starts, and the three callbacks through which an attempt reaches
// the dialog (get the input, deliver the result, deliver an error with a code).

#include <QString>

#include <functional>
#include <memory>

namespace terminal {

class SigningEntry;

enum LoginKind { lmUndefined = 0, lmPassword = 1, lmEDS = 2, lmIDCard = 3 };

// Where and as whom the attempts connect; the same for every mode.
struct LoginConnection
{
    QString SoftwareID;
    QString Version;
    QString LoginURL;
    QString Proxy; // "host:port", empty for none
    QString ProxyUserName;
    QString ProxyPassword;
    QString CaFile; // extra trusted CAs for TLS; empty: the system's only
    int TimeoutMs = 60000;
};

struct LoginInput
{
    LoginConnection connection;
    QString Login;    // password mode, trimmed
    QString Password; // password mode: the user's password; signature mode: the key-container password; trimmed
    std::shared_ptr<const SigningEntry> Container; // signature mode: the chosen entry of the dialog's list
};

// Error codes of send-error: an HTTP status, kRefusedByService, or 0.
inline constexpr int kRefusedByService = -1;

using LoginInputSource = std::function<LoginInput()>;
using LoginSuccessSink = std::function<void(const QString &sessionKey, int traderID, int role, int firmID)>;
using LoginErrorSink = std::function<void(const QString &message, int errorCode)>;

} // namespace terminal
