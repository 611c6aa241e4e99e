// memoria-record-service: keeps the record for every user of the machine. systemd starts
// one instance per connection to its socket, as the user that owns the record directory,
// with the connection on standard input and output:
//   memoria-record-service serve [DIRECTORY]   answer the request on the connection; each
//                                              line of its log begins with its priority
//   memoria-record-service create [DIRECTORY]  create the missing record files
//   memoria-record-service reset [DIRECTORY]   no record yet: both files empty

#include "records/protocol.h"
#include "records/records.h"
#include "records/service.h"

#include <cstring>
#include <iostream>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int failed = 1;
constexpr int usage = 64;

bool isSocket(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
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
    if (argc < 2 || argc > 3) {
        std::cerr << "uso: memoria-record-service serve|create|reset [CARTELLA]\n";
        return usage;
    }
    const std::string_view command = argv[1];
    const std::string directory = argc == 3 ? argv[2] : MEMORIA_RECORD_DIR;
    if (command == "serve") {
        if (!isSocket(0) || !isSocket(1)) {
            // "<3>": an error, for the journal that takes this standard error.
            std::cerr << "<3>memoria-record-service serve: la connessione non è sullo "
                         "standard input e output\n";
            return failed;
        }
        const int status =
            records::serveConnection(0, directory, std::cerr, records::protocol::requestWait);
        return status == records::protocol::done || status == records::protocol::notBeaten ? 0
                                                                                           : failed;
    }
    if (command != "create" && command != "reset") {
        std::cerr << "memoria-record-service: comando sconosciuto: " << command << "\n";
        return usage;
    }
    try {
        records::Store store(directory);
        if (command == "create")
            store.createMissing();
        else
            store.reset();
    } catch (const records::Failure &failure) {
        std::cerr << "memoria-record-service " << command << ": " << failure.file << ": "
                  << failure.reason << "\n";
        return failed;
    }
    return 0;
}
