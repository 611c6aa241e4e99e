// memoria-lab-sync: delivers the computer's outbox to the lab's server and brings back the
// lab's record for the games to show. A oneshot, started when the outbox changes and on a
// timer, as the record service's user; each run says what changed on standard error with a
// journal priority, once per outage rather than once per try.
//   memoria-lab-sync [--settings FILE] [--directory RECORD-DIRECTORY]

#include "journal/journal.h"
#include "lab/lab.h"
#include "lab/server.h"
#include "lab/settings.h"

#include <iostream>
#include <string>
#include <string_view>

namespace {

using enum journal::Priority;

// The outage states kept between runs: the server away, or the settings broken (and why).
constexpr std::string_view downState = "down";
constexpr std::string_view brokenState = "broken";

// Outbox rounds a run makes: records that arrive while it delivers go in the same run.
constexpr int rounds = 5;

void say(journal::Priority priority, const std::string &line) {
    journal::write(std::cerr, priority, line);
}

int sync(const std::string &settingsPath, const lab::Lab &lab) {
    const lab::Settings settings = lab::readSettings(settingsPath);
    const std::string state = lab.state();
    if (settings.state != lab::Settings::State::On) {
        lab.turnOff();
        if (settings.state == lab::Settings::State::Broken) {
            // Once for each problem: a mended file that breaks anew says so again.
            const std::string broken = std::string(brokenState) + " " + settings.problem;
            if (state != broken)
                say(Warning, "impostazioni del record del laboratorio non valide in " +
                                 settingsPath + " (" + settings.problem +
                                 "): il record del laboratorio è spento; i record restano nella "
                                 "cartella di uscita");
            lab.setState(broken);
        } else {
            lab.setState("");
        }
        return 0;
    }
    // On: the games show the lab's record, none yet until the server is reached.
    if (!lab.shown())
        lab.keep({});

    lab::Server server(settings);
    const auto outage = [&] {
        if (state != downState)
            say(Warning, "il server del record del laboratorio non risponde: " + server.problem() +
                             "; i record restano nella cartella di uscita e saranno consegnati "
                             "quando risponde");
        lab.setState(downState);
        return 0;
    };
    if (!server.connected())
        return outage();

    std::optional<lab::Shown> record;
    int delivered = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<std::string> entries = lab.pending();
        if (entries.empty())
            break;
        for (const std::string &entry : entries) {
            const auto text = lab.read(entry);
            if (!text)
                continue; // gone meanwhile
            const auto delivery = lab::decode(*text);
            if (!delivery) {
                say(Warning, "record del laboratorio illeggibile, messo da parte: " + lab.outbox() +
                                 "/" + entry + ".broken");
                lab.setAside(entry);
                continue;
            }
            lab::Shown after;
            switch (server.deliver(*delivery, after)) {
            case lab::Server::Outcome::Done:
                lab.remove(entry);
                record = after;
                ++delivered;
                break;
            case lab::Server::Outcome::Refused:
                say(Warning, "il server del record del laboratorio rifiuta il record " + entry +
                                 " (" + server.problem() + "): messo da parte in " + lab.outbox() +
                                 "/" + entry + ".broken");
                lab.setAside(entry);
                break;
            case lab::Server::Outcome::Unreached:
                return outage();
            }
        }
    }
    if (!record) {
        record = server.record();
        if (!record)
            return outage();
    }
    lab.keep(*record);
    if (state == downState)
        say(Notice, "il server del record del laboratorio risponde di nuovo: " +
                        std::to_string(delivered) + " record consegnati");
    lab.setState("");
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    std::string settings = MEMORIA_LAB_FILE;
    std::string directory = MEMORIA_RECORD_DIR;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if ((option == "--settings" || option == "--directory") && i + 1 < argc) {
            (option == "--settings" ? settings : directory) = argv[++i];
        } else {
            std::cerr << "uso: memoria-lab-sync [--settings FILE] [--directory CARTELLA]\n";
            return 2;
        }
    }
    try {
        return sync(settings, lab::Lab(directory));
    } catch (const std::exception &failure) {
        say(Error, std::string("record del laboratorio: ") + failure.what());
        return 1;
    }
}
