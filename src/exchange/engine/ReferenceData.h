#pragma once
// Reference lists the terminal loads once per start-up: currencies and courses,
// market types, the caller's trading side and clients, captions, delivery and
// payment terms, finance sources.

namespace exchange {

class TradingService;

class ReferenceData
{
public:
    static void registerHandlers(TradingService &service);
};

} // namespace exchange
