// What the local crypto service sends back: one frame (type byte, little-endian length,
// XML) read as the login does, then the document read as a certificate list, a signature
// or an error report.
#include "FuzzInput.h"
#include "login/ServiceCertificate.h"
#include "login/CryptoServicePackets.h"
#include "login/CryptoServiceAnswers.h"
#include "login/CryptoServiceConnection.h"

#include <QVector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using terminal::CryptoServicePackets;
    using terminal::CryptoServiceConnection;
    if (size < 5 || size > 1 << 20)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const quint8 type = quint8(bytes.at(0));
    const quint8 expected = type == CryptoServicePackets::kSign ? CryptoServicePackets::kSign
                                                                 : CryptoServicePackets::kCertificateList;
    const quint32 length = CryptoServiceConnection::ResponseLength(bytes.left(5), expected);
    fuzz::require(length <= CryptoServiceConnection::kMaxResponseBytes);
    if (length == 0)
        return 0;
    // A frame longer than what arrived is a time-out for the reader; read what is there.
    const QByteArray xml = bytes.mid(5, int(length));

    terminal::CryptoServiceAnswers response;
    QString error;
    if (response.Load(xml, &error) != terminal::CryptoXmlElement::ParseResult::Ok)
        return 0;
    if (!response.CheckResponse(&error)) {
        fuzz::require(!error.isNull());
        return 0;
    }
    if (expected == CryptoServicePackets::kSign) {
        QByteArray signature;
        terminal::ServiceCertificate certificate;
        (void)response.ReadSignature(&signature, &certificate, &error);
    } else {
        QVector<terminal::ServiceCertificate> list;
        if (response.ReadCertificateList(&list, &error))
            fuzz::require(list.size() <= 10000);
    }
    return 0;
}
