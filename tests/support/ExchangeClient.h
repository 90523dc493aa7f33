#pragma once
// Calls to a running exchange as a terminal makes them: password login, trading
// operations with the session key. One HTTP connection per object (not thread-safe).

#include "HttpClient.h"

#include <QString>

class ExchangeClient
{
public:
    explicit ExchangeClient(QString baseUrl) : m_base(std::move(baseUrl)) {}

    // The session key, empty when the login fails.
    QString login(const QString &user, const QString &password = {});

    struct Result
    {
        bool transport = false; // an answer came back
        bool ok = false;        // the operation's result
        QString response, errMsg;
        int errCode = -1;
        QString fault; // the fault's text when the exchange answered with one
    };
    Result trade(const QString &key, const QString &op, const QString &request);
    // GetTime (needs no session): the exchange's clock as sent, empty without an answer.
    QString serverTime();

private:
    QString m_base;
    wire::HttpClient m_http;
};
