#pragma once
// The notice board: the exchange's current notices, one per line.

#include "ServiceConfig.h"
#include "SoapService.h"

namespace exchange {

class NoticeService : public SoapService
{
public:
    NoticeService(const ServiceConfig &config, Clock &clock) : m_config(config), m_clock(clock) {}
    const wire::InterfaceInfo &contract() const override { return wire::noticeService(); }
    CallResult handle(const wire::OperationInfo &op, const wire::SoapMessage &request, CallContext &ctx) override;

private:
    ServiceConfig m_config;
    Clock &m_clock;
};

} // namespace exchange
