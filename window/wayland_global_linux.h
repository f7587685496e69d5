#pragma once
#include <cstdint>

struct wl_display;
struct wl_event_queue;
struct wl_interface;
struct wl_proxy;

// One of the compositor's globals, bound on Qt's own connection with its
// events on `queue` (a queue of the caller's: Qt's events stay where Qt
// reads them); nullptr when the compositor offers none.
wl_proxy* BindWaylandGlobal(wl_display* display, wl_event_queue* queue, const wl_interface& interface,
                            uint32_t version);
