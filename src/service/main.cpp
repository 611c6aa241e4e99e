// memoria-record-service: keeps the record for every user of the machine. Its socket starts
// one door, as the user that owns the record directory; the door accepts each connection
// and runs this same program's serve for it, with the connection on standard input and
// output:
//   memoria-record-service door [DIRECTORY [STARTUP PLAY [LIFE]]]
//                                  accept on the listening socket passed as systemd passes
//                                  it (LISTEN_FDS), count each account, and serve every
//                                  connection admitted (LIFE: a game process's bound in
//                                  seconds, for tests); until SIGTERM, which ends every
//                                  game as leaving does
//   memoria-record-service serve [DIRECTORY [STARTUP PLAY]]
//                                  play the game the connection asks for (STARTUP and
//                                  PLAY: a game's bounds in seconds, for tests), or refuse
//                                  what it asks instead; each line of its log begins with
//                                  its priority
//   memoria-record-service create [DIRECTORY]  create the missing record files
//   memoria-record-service reset [DIRECTORY]   no record yet: both files empty
//   memoria-record-service annulla [DIRECTORY] take back the current record and bring back
//                                              the one before it

#include "journal/journal.h"
#include "records/store.h"
#include "service/account.h"
#include "service/door.h"
#include "service/gamehost.h"
#include "service/journal.h"
#include "wire/channel.h"
#include "wire/protocol.h"

#include <QCoreApplication>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using enum journal::Priority;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int failed = 1;
constexpr int usage = 64;
// What a refused client still sends is dropped up to this: a request it thought whole.
constexpr std::size_t maxDropped = 4096;

bool isSocket(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

// The first line of the connection, taken off it, within the wait and before anything
// else is done; the rest stays for whoever reads it next. None if it does not come.
std::optional<std::string> firstLine(int connection, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    char buffer[512];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd ready{connection, POLLIN, 0};
        if (::poll(&ready, 1, int(left.count())) <= 0)
            continue;
        const ssize_t seen = ::recv(connection, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
        if (seen < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (seen <= 0)
            return std::string(); // closed before a line: no request
        const std::string_view peeked(buffer, std::size_t(seen));
        const auto end = peeked.find('\n');
        if (end == std::string_view::npos) {
            if (peeked.size() == sizeof buffer)
                return std::string(peeked); // no request starts with so long a line
            // Part of a line: more is on its way.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        std::string line(end, '\0');
        char newline;
        if (::recv(connection, line.data(), end, MSG_DONTWAIT) != ssize_t(end) ||
            ::recv(connection, &newline, 1, MSG_DONTWAIT) != 1)
            return std::nullopt;
        return line;
    }
}

// The answer, then what the client still sends is read and dropped for a moment: closed
// with it unread, the connection would be reset, and the client could lose the answer.
void answer(int connection, const std::string &text) {
    (void)!::send(connection, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(connection, SHUT_WR);
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    std::size_t dropped = 0;
    char buffer[4096];
    while (dropped < maxDropped && Clock::now() < deadline) {
        pollfd ready{connection, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
            return;
        dropped += got > 0 ? std::size_t(got) : 0;
    }
}

std::optional<int> seconds(const char *text) {
    int value = 0;
    const std::string_view digits(text);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value <= 0)
        return std::nullopt;
    return value;
}

// A game process's whole life, past the bounds the game keeps itself: the name, the play,
// the last boxes and the serve's own alarm.
constexpr std::chrono::seconds lifeMargin{120};

int openDoor(int argc, char **argv, const std::string &directory) {
    const int listener = door::passedSocket();
    if (listener < 0) {
        journal::write(std::cerr, Error,
                       "memoria-record-service door: nessun socket in ascolto (LISTEN_FDS)");
        return failed;
    }
    door::Bounds bounds;
    std::vector<std::string> arguments{directory};
    if (argc >= 5) {
        const auto startUp = seconds(argv[3]), game = seconds(argv[4]);
        int life = 0;
        if (startUp && game)
            life = argc == 6 ? seconds(argv[5]).value_or(0)
                             : *startUp + *game + int(lifeMargin.count());
        if (life <= 0) {
            std::cerr << "memoria-record-service door: limiti non validi\n";
            return usage;
        }
        arguments.insert(arguments.end(), {argv[3], argv[4]});
        bounds.gameLife = std::chrono::seconds(life);
    } else {
        const service::HostLimits limits;
        bounds.gameLife =
            std::chrono::duration_cast<std::chrono::seconds>(limits.startUp + limits.play) +
            lifeMargin;
    }
    return door::run(listener, argv[0], arguments, bounds, std::cerr);
}

int play(int argc, char **argv, const std::string &directory, service::HostLimits limits) {
    const service::Peer peer = service::peerOf(0);
    const std::string who = service::describe(peer);
    if (peer.uid == uid_t(-1)) {
        journal::write(std::cerr, Warning, "partita rifiutata: " + who);
        return failed;
    }
    try {
        if (!service::holdAccount(directory, peer.uid)) {
            journal::write(std::cerr, Notice,
                           "partita rifiutata " + service::after("a", who) +
                               ": ne gioca già un'altra");
            answer(0, wire::encode(wire::Busy{}));
            return 0;
        }
    } catch (const std::exception &error) {
        journal::write(std::cerr, Error, "errore per " + who + ": " + error.what());
        return failed;
    }
    // Whatever happens to the event loop, the instance ends a little after its bounds.
    const auto backstop =
        std::chrono::duration_cast<std::chrono::seconds>(limits.startUp + limits.play).count() + 30;
    ::alarm(unsigned(backstop));

    // systemd gives the service no locale; Qt then warns on standard error, the journal,
    // that it takes C.UTF-8 instead (from Qt 6.8 on). It is the locale the service wants.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    QCoreApplication app(argc, argv);
    wire::Channel channel(0);
    service::GameHost host(channel, directory, who, std::cerr, limits, [](int status) {
        std::cerr.flush();
        std::_Exit(status == 0 ? 0 : failed);
    });
    host.start();
    return app.exec();
}

} // namespace

int main(int argc, char **argv) {
    // A descriptor 0, 1 or 2 left closed would be taken by the next file opened: a record
    // file could receive the answer or the log.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDWR) != fd)
            return failed;
    }
    ::umask(022);
    if (argc >= 2 && std::string_view(argv[1]) == "door" && argc != 4 && argc <= 6) {
        const std::string directory = argc >= 3 ? argv[2] : MEMORIA_RECORD_DIR;
        return openDoor(argc, argv, directory);
    }
    if (argc < 2 || argc > 5 || argc == 4) {
        std::cerr << "uso: memoria-record-service door|serve|create|reset|annulla [CARTELLA]\n";
        return usage;
    }
    const std::string_view command = argv[1];
    const std::string directory = argc >= 3 ? argv[2] : MEMORIA_RECORD_DIR;
    if (command == "serve") {
        if (!isSocket(0) || !isSocket(1)) {
            journal::write(std::cerr, Error,
                           "memoria-record-service serve: la connessione non è sullo standard "
                           "input e output");
            return failed;
        }
        service::HostLimits limits;
        if (argc == 5) {
            const auto startUp = seconds(argv[3]), game = seconds(argv[4]);
            if (!startUp || !game) {
                std::cerr << "memoria-record-service serve: limiti non validi\n";
                return usage;
            }
            limits.startUp = std::chrono::seconds(*startUp);
            limits.play = std::chrono::seconds(*game);
        }
        // A game is played, then its record saved; a request that names a score is not.
        const std::optional<std::string> line = firstLine(0, wire::firstLineWait);
        if (line && wire::decodeAs<wire::Play>(*line))
            return play(argc, argv, directory, limits);
        const std::string who = service::describe(service::peerOf(0));
        if (!line) {
            journal::write(std::cerr, Warning,
                           "richiesta non arrivata per intero " + service::after("da", who));
            return failed;
        }
        const std::string reason = *line == wire::oldSaveWord ? "un record si salva solo giocando"
                                                              : "richiesta sconosciuta";
        journal::write(std::cerr, Warning,
                       "richiesta rifiutata " + service::after("da", who) + ": " + reason);
        answer(0, wire::encode(wire::Refusal{reason}));
        return failed;
    }
    if (command != "create" && command != "reset" && command != "annulla") {
        std::cerr << "memoria-record-service: comando sconosciuto: " << command << "\n";
        return usage;
    }
    try {
        records::Store store(directory);
        if (command == "create") {
            store.createMissing();
        } else if (command == "reset") {
            store.reset();
        } else {
            const records::Annulled undone = store.annul();
            const auto shown = [](const records::Pair &record) {
                std::string score = record.score;
                while (!score.empty() && (score.back() == '\n' || score.back() == '\r'))
                    score.pop_back();
                std::string holder = record.holder;
                while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r'))
                    holder.pop_back();
                return service::loggedName(score) + " punti di " + service::loggedName(holder);
            };
            std::cerr << "memoria-record-service annulla: annullato il record " +
                             shown(undone.taken) + "; " +
                             (undone.restored.empty()
                                  ? "ora non c'è alcun record"
                                  : "torna il record " + shown(undone.restored)) +
                             "\n";
        }
    } catch (const records::Failure &failure) {
        std::cerr << "memoria-record-service " << command << ": " << failure.file << ": "
                  << failure.reason << "\n";
        return failed;
    }
    return 0;
}
