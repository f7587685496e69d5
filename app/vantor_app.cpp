#include "app/vantor_app.h"

#include "app/system/profile_lock.h"
#include "vantor_config.h"

CVantorApp::CVantorApp() = default;
CVantorApp::~CVantorApp() = default;

ServerChoice CVantorApp::SelectServer(const ConfigFiles& config)
{
    std::array<QString, 3> hosts;  // the built-in candidates
    for (size_t i = 0; i < hosts.size(); ++i)
        hosts[i] = QString::fromUtf8(vantor_config::kHosts[i]);
    ServerSelector selector(hosts, config.read, config.write, SystemSelectionServices());
    const SelectionResult result = selector.Select();
    return {result, selector.Host()};
}
