#pragma once
// Version check: 0 current, 2 outdated (newest version as the message), 1 error.

#include "ServiceConfig.h"
#include "SoapService.h"

namespace exchange {

class UpdateService : public SoapService
{
public:
    explicit UpdateService(const ServiceConfig &config) : m_config(config) {}
    const wire::InterfaceInfo &contract() const override { return wire::updateService(); }
    CallResult handle(const wire::OperationInfo &op, const wire::SoapMessage &request, CallContext &ctx) override;

    // -1, 0, 1 like a comparison of "a.b.c.d" versions part by part (missing parts are 0).
    static int compareVersions(const QString &a, const QString &b);

private:
    ServiceConfig m_config;
};

} // namespace exchange
