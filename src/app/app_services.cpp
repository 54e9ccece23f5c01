#include "app/app_services.h"

namespace merrow {

AppServices::~AppServices()
{
    // Later services may use earlier ones: release them newest first.
    for (auto &entry : m_entries)
        entry.second.instance.reset();
    while (!m_created.empty())
        m_created.pop_back();
}

} // namespace merrow
