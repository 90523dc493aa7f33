// What the local crypto service sends back: one frame (type byte, little-endian length,
// XML) read as the login does, then the document read as a certificate list, a signature
// or an error report.
#include "FuzzInput.h"
#include "login/TCertificateInfo.h"
#include "login/TRequestsCreatorForCS.h"
#include "login/TResponseManager.h"
#include "login/TWinsockNetworkManager.h"

#include <QVector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using terminal::TRequestsCreatorForCS;
    using terminal::TWinsockNetworkManager;
    if (size < 5 || size > 1 << 20)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const quint8 type = quint8(bytes.at(0));
    const quint8 expected = type == TRequestsCreatorForCS::kSign ? TRequestsCreatorForCS::kSign
                                                                 : TRequestsCreatorForCS::kCertificateList;
    const quint32 length = TWinsockNetworkManager::ResponseLength(bytes.left(5), expected);
    fuzz::require(length <= TWinsockNetworkManager::kMaxResponseBytes);
    if (length == 0)
        return 0;
    // A frame longer than what arrived is a time-out for the reader; read what is there.
    const QByteArray xml = bytes.mid(5, int(length));

    terminal::TResponseManager response;
    QString error;
    if (response.Load(xml, &error) != terminal::CryptoXmlElement::ParseResult::Ok)
        return 0;
    if (!response.CheckResponse(&error)) {
        fuzz::require(!error.isNull());
        return 0;
    }
    if (expected == TRequestsCreatorForCS::kSign) {
        QByteArray signature;
        terminal::TCertificateInfo certificate;
        (void)response.ReadSignature(&signature, &certificate, &error);
    } else {
        QVector<terminal::TCertificateInfo> list;
        if (response.ReadCertificateList(&list, &error))
            fuzz::require(list.size() <= 10000);
    }
    return 0;
}
