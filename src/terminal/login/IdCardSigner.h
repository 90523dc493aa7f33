#pragma once
// Signing with a national ID card through the local card-reader service: the data
// (Base64 text) goes out, the signature text or the service's error comes back.

#include <QString>

namespace terminal {

class OperationAbort;

class IdCardSigner
{
public:
    explicit IdCardSigner(const QString &aIdCardReaderUrl, OperationAbort *abort = nullptr);

    // False with the Russian message on any failure.
    bool SignStringIdCard(const QString &aData, QString *aSignature, QString *error);

    // The service's answer: {"error": 36864, "sig": "..."} on success, else an error
    // code (a number, possibly written as text; -99 when missing).
    static bool ReadAnswer(const QString &answer, QString *aSignature, QString *error);
    // The message of one of the service's error codes.
    static QString ErrorText(int code);

private:
    QString fIdCardReaderUrl;
    OperationAbort *m_abort;
};

} // namespace terminal
