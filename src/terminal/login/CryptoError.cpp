/*
 * Turns a provider error code into a CryptoError that carries the code, its symbolic name and a
 * fixed message from a lookup table, or a generic text when the code is unknown. Each constructor
 * builds the UTF-8 copy of the message once, so what() can return a pointer that lives as long as
 * the object.
 */
#include "CryptoError.h"

namespace terminal {

namespace {

// One table row: the numeric code, its symbolic name as returned by ErrorMessage, and the message
// text in UTF-8.
struct CodeText
{
    quint32 code;
    const char *name;
    const char *text;
};

// The provider codes this platform raises, and those the user is most likely to meet.
const CodeText kCodes[] = {
    {0x80090001, "NTE_BAD_UID", "Неверный UID."},
    {0x80090003, "NTE_BAD_KEY", "Неверный ключ."},
    {0x80090004, "NTE_BAD_LEN", "Неверная длинна."},
    {0x80090005, "NTE_BAD_DATA", "Неверные данные."},
    {0x80090006, "NTE_BAD_SIGNATURE", "Подпись не верна."},
    {0x80090008, "NTE_BAD_ALGID", "Неверный алгоритм."},
    {0x8009000D, "NTE_NO_KEY", "Ключ не существует."},
    {0x80090016, "NTE_BAD_KEYSET", "Ключевой набор не существует"},
    {0x80090020, "NTE_FAIL", "Внутренняя ошибка."},
    {0x80092004, "CRYPT_E_NOT_FOUND", "Объект или свойство не найдено."},
    {0x8010006B, "SCARD_W_WRONG_CHV", "Смарт-карта недоступна - указан неверный PIN-код."},
    {0x8010006C, "SCARD_W_CHV_BLOCKED", "Смарт-карта недоступна - использованы все попытки ввода PIN-кода."},
    {0x8010006E, "SCARD_W_CANCELLED_BY_USER", "Операция отменена пользователем."},
};

} // namespace

CryptoError::CryptoError(const QString &message) : m_message(message), m_utf8(message.toUtf8()) {}

CryptoError::CryptoError(quint32 code, const QString &systemText) : m_code(code)
{
    // A linear search where the first matching row wins. A code absent from the table leaves the
    // name empty.
    for (const CodeText &c : kCodes) {
        if (c.code == code) {
            m_name = QString::fromLatin1(c.name);
            m_message = QString::fromUtf8(c.text);
            break;
        }
    }
    if (m_message.isEmpty())
        m_message = QStringLiteral("System Error.  Code: %1.").arg(qint32(code)) + QLatin1Char('\n') + systemText;
    m_utf8 = m_message.toUtf8();
}

} // namespace terminal
