#include "app/vantor_app.h"

#include "app/system/profile_lock.h"
#include "vantor_config.h"

CVantorApp::CVantorApp() = default;
CVantorApp::~CVantorApp() = default;

SelectionResult CVantorApp::SelectServer()
{
    for (size_t i = 0; i < m_strHosts.size(); ++i)
        m_strHosts[i] = QString::fromUtf8(vantor_config::kHosts[i]);
    ServerSelector selector(m_strHosts, m_configReadPath, m_strConfigPath, SystemSelectionServices());
    const SelectionResult result = selector.select();
    m_strHost = selector.host();
    return result;
}

int CVantorApp::ProbeServer()
{
    ServerSelector selector(m_strHosts, m_configReadPath, m_strConfigPath, SystemSelectionServices());
    return selector.probe(m_strHost) == ProbeResult::Passed ? 1 : 0;
}
