#include "service/gamehost.h"

#include "lab/lab.h"
#include "service/journal.h"

namespace service {

using enum journal::Priority;

// A beaten lab record goes to the outbox with the game's evidence; memoria-lab-sync
// delivers it. The journal line is the computer's own account of it.
bool GameHost::offerToLab(int score, const QString &name) {
    lab::Delivery delivery;
    delivery.account = who;
    delivery.name = records::withoutControls(name.toUtf8().toStdString());
    delivery.score = score;
    delivery.clicks = clicks;
    for (const QString &time : boardTimes)
        delivery.boardTimes.push_back(time.toStdString());
    try {
        const lab::Delivery offered = lab::Lab(directory).offer(delivery);
        note(Notice, "record del laboratorio da consegnare (" + offered.id + ") " +
                         after("di", who) + ": " + std::to_string(score) + " punti, nome " +
                         loggedName(delivery.name) + ", " + std::to_string(clicks) + " clic");
        return true;
    } catch (const lab::Failure &failure) {
        note(Error, "record del laboratorio " + after("di", who) +
                        " non messo nella cartella di uscita: " + failure.what());
        return false;
    }
}

} // namespace service
