#pragma once
// WSDL 1.1 (RPC/encoded) of a service contract, generated from its operation table,
// so that generic SOAP tools can call the exchange.

#include <QByteArray>
#include <QString>

namespace wire {
struct InterfaceInfo;
}

namespace exchange {

class WsdlWriter
{
public:
    // `location`: the service's full address ("https://host:port/soap/IENGL_SERV").
    static QByteArray write(const wire::InterfaceInfo &contract, const QString &location);
};

} // namespace exchange
