#include "platform/waylandseat.h"

#include <QByteArray>
#include <QtGlobal>

#include <wayland-client.h>

#include <cstring>

namespace {

void global(void *data, wl_registry *, uint32_t, const char *interface, uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0)
        *static_cast<bool *>(data) = true;
}

void globalRemoved(void *, wl_registry *, uint32_t) {}

constexpr wl_registry_listener listener{global, globalRemoved};

} // namespace

bool waylandWithoutSeat() {
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return false;
    bool seat = false;
    wl_registry *registry = wl_display_get_registry(display);
    const bool answered = wl_registry_add_listener(registry, &listener, &seat) == 0 &&
                          wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && !seat;
}

void avoidSeatlessInputContext() {
    if (qEnvironmentVariableIsSet("QT_IM_MODULE"))
        return;
    // A socket handed over (WAYLAND_SOCKET) is Qt's to take: asking on it would use it up.
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return;
    // Only where Qt may pick Wayland, so that a desktop on X is never asked.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool waylandSession =
        qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
    if (platform.isEmpty() ? !waylandSession : !platform.startsWith("wayland"))
        return;
    // Without it libwayland finds no socket and says so on stderr.
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") &&
        !qgetenv("WAYLAND_DISPLAY").startsWith('/'))
        return;
    if (waylandWithoutSeat())
        // A module no plugin provides: Qt then makes no input context at all.
        qputenv("QT_IM_MODULE", "none");
}
