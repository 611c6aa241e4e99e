#pragma once

// The school's server, through libpq: one connection, and the two functions of the SQL the
// package ships (memoria-lab.sql). Every value travels as a parameter, never as SQL text.

#include "lab/lab.h"
#include "lab/settings.h"

#include <optional>
#include <string>

typedef struct pg_conn PGconn;

namespace lab {

class Server {
public:
    // Connects with the settings' keywords (and a bound on each wait); connected() says
    // whether it worked, problem() why not.
    explicit Server(const Settings &settings);
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;
    ~Server();

    bool connected() const;

    enum class Outcome {
        Done,     // the server has it (now, or from an earlier try): the entry may go
        Refused,  // the server will never take it (its data): retrying cannot help
        Unreached // no answer: it stays for the next try
    };
    // Delivers one record, in one transaction on the server; the lab's record after it is
    // in record.
    Outcome deliver(const Delivery &delivery, Shown &record);
    // The lab's record, none without an answer.
    std::optional<Shown> record();

    // The last failure in one line, with no control in it.
    const std::string &problem() const { return why; }

private:
    void noteProblem();

    PGconn *connection = nullptr;
    std::string why;
};

} // namespace lab
