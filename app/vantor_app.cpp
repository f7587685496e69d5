#include "app/vantor_app.h"

#include "system/profile_lock.h"

CVantorApp::CVantorApp() = default;
CVantorApp::~CVantorApp() = default;

ServerChoice CVantorApp::SelectServer(const ConfigFiles& config, const AdminSettings& admin,
                                      const TypedProxyLogin& typed)
{
    ServerSelector selector(admin.candidateHosts, config.read, config.write, SystemSelectionServices(typed),
                            admin.rememberedHost);
    return selector.Select();
}
