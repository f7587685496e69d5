/*
 * Looks up one compositor global by name: a registry made on the caller's queue announces the
 * globals during one blocking roundtrip, and the listener binds the first match into a `Wanted` on
 * the stack.
 */
#include "window/wayland_global_linux.h"

#include <wayland-client.h>

#include <cstring>

namespace {

struct Wanted {
    const wl_interface* interface;
    uint32_t version;
    wl_proxy* bound;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* wanted = static_cast<Wanted*>(data);
    if (!wanted->bound && std::strcmp(interface, wanted->interface->name) == 0)
        wanted->bound = static_cast<wl_proxy*>(wl_registry_bind(registry, name, wanted->interface, wanted->version));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

}  // namespace

wl_proxy* BindWaylandGlobal(wl_display* display, wl_event_queue* queue, const wl_interface& interface,
                            uint32_t version)
{
    // The queue is set on a wrapper, so the registry starts out on `queue` while the display's own
    // queue stays unchanged; the proxy bound from the registry inherits `queue` too.
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
    wl_registry* registry = wl_display_get_registry(wrapped);
    Wanted wanted{&interface, version, nullptr};
    wl_registry_add_listener(registry, &kRegistryListener, &wanted);
    wl_display_roundtrip_queue(display, queue);
    // The listener points at the local `wanted`, so the registry must go before this returns.
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapped);
    return wanted.bound;
}
