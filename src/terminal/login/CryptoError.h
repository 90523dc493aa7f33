#pragma once
// A failed signing or key operation. Provider failures carry a Windows-style error
// code and its symbolic name, the message being the code's Russian text; other
// failures (empty data, crypto-service and ID-card errors) carry code 0.

#include <QByteArray>
#include <QString>

#include <exception>

namespace terminal {

class CryptoError : public std::exception
{
public:
    // Codes of the provider failures raised here.
    static constexpr quint32 NTE_BAD_KEY = 0x80090003;
    static constexpr quint32 NTE_BAD_DATA = 0x80090005;
    static constexpr quint32 NTE_BAD_ALGID = 0x80090008;
    static constexpr quint32 NTE_NO_KEY = 0x8009000D;
    static constexpr quint32 NTE_BAD_KEYSET = 0x80090016;
    static constexpr quint32 NTE_FAIL = 0x80090020;
    static constexpr quint32 CRYPT_E_NOT_FOUND = 0x80092004;
    static constexpr quint32 SCARD_W_WRONG_CHV = 0x8010006B;
    static constexpr quint32 SCARD_W_CANCELLED_BY_USER = 0x8010006E;

    explicit CryptoError(const QString &message);
    // The table's text for `code`; a code outside the table is described as
    // "System Error.  Code: %d." followed by a line break and `systemText`.
    CryptoError(quint32 code, const QString &systemText = {});

    QString message() const { return m_message; }
    quint32 ErrorCode() const { return m_code; }
    QString ErrorMessage() const { return m_name; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    quint32 m_code = 0;
    QString m_name;
    QByteArray m_utf8;
};

} // namespace terminal
