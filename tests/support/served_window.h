#pragma once

// The set-up of a window's game in the record service: a record directory, the service on
// it, and the fakes the window's side is given.

#include "game_fixture.h"
#include "service_fixture.h"

#include <string>
#include <vector>

namespace recordtest {

struct ServedWindow {
    // bounds: the service's start-up and play bounds in seconds, if not its own.
    explicit ServedWindow(std::vector<std::string> bounds = {})
        : service(dir.path, {}, {}, std::move(bounds)) {}

    MadeDirectory dir;
    Service service;
    FakeDialogs dialogs;
    RecordingEnding ending;
};

} // namespace recordtest
