/*
 * Takes the gateway's action hold only if it was free, and releases only a hold it took.
 */
#include "BusyScope.h"

#include "ServiceGateway.h"

namespace terminal {

BusyScope::BusyScope(ServiceGateway &gateway) : m_gateway(gateway), m_held(!gateway.isBusy())
{
    if (m_held)
        m_gateway.m_actionHeld = true;
}

BusyScope::~BusyScope()
{
    if (m_held)
        m_gateway.m_actionHeld = false;
}

} // namespace terminal
