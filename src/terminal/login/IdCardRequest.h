#pragma once
// The single HTTP POST to the local ID-card service: a UTF-8 JSON object with one
// member. Blocking; an abort from another thread ends it.

#include <QString>

namespace terminal {

class OperationAbort;

class IdCardRequest
{
public:
    explicit IdCardRequest(const QString &aIdCardReaderUrl, OperationAbort *abort = nullptr);

    // `aRequest` is "name:value": the text before the first ":" becomes the member
    // name, the rest its value. An answer of status 200 or 400 is the service's (400
    // carries its error code); any other outcome is false with the transport's text.
    bool SendRequestAndReceiveResponse(const QString &aRequest, QString *aResponse, QString *error);

    QString LastRequestBody() const { return fsJSON; }

private:
    QString fIdCardReaderUrl;
    QString fsJSON;
    OperationAbort *m_abort;
};

} // namespace terminal
