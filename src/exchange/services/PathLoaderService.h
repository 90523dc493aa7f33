#pragma once
// Where the terminal finds its services: every path points back at this server.

#include "ServiceConfig.h"
#include "SoapService.h"

namespace exchange {

class PathLoaderService : public SoapService
{
public:
    explicit PathLoaderService(const ServiceConfig &config) : m_config(config) {}
    const wire::InterfaceInfo &contract() const override { return wire::pathLoaderService(); }
    CallResult handle(const wire::OperationInfo &op, const wire::SoapMessage &request, CallContext &ctx) override;

private:
    ServiceConfig m_config;
};

} // namespace exchange
