/*
 * Keeps one libpq connection from constructor to destructor and turns its answers into an Outcome,
 * a Shown or a line of text. A failed connection is not thrown: connected() tells of it and
 * problem() gives the reason. deliver() and record() pass rows to shownOf() and failures to
 * noteProblem(); a later success does not clear the noted problem.
 */
#include "lab/server.h"

#include "records/store.h"

#include <libpq-fe.h>

#include <memory>
#include <utility>
#include <vector>

namespace lab {

namespace {

// A server or a network that does not answer must not hold the computer's sync for long:
// bounds on the connection, on each statement, and on the network's silence.
constexpr std::pair<const char *, const char *> bounds[] = {
    {"connect_timeout", "5"},
    {"options", "-c statement_timeout=10000"},
    {"keepalives_idle", "5"},
    {"keepalives_interval", "2"},
    {"keepalives_count", "3"},
    {"tcp_user_timeout", "10000"},
    {"application_name", "memoria-lab-sync"}};

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Expects the columns score and name, in that order. No row, several rows or a null score all read
// as a lab without a record.
Shown shownOf(const PGresult *result) {
    if (PQntuples(result) != 1 || PQgetisnull(result, 0, 0))
        return {};
    return {PQgetvalue(result, 0, 0), records::withoutControls(PQgetvalue(result, 0, 1))};
}

} // namespace

Server::Server(const Settings &settings) {
    // Two parallel lists, each closed by a null as libpq requires. They borrow the strings of
    // settings, which must live until the connection call returns.
    std::vector<const char *> keys, values;
    // Then the administrator's: libpq takes the last of a repeated keyword.
    for (const auto &[key, value] : bounds) {
        keys.push_back(key);
        values.push_back(value);
    }
    for (const auto &[key, value] : settings.keywords) {
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The 0 keeps dbname a plain name; otherwise a value with "=" in it would be read as a whole
    // connection string.
    connection = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!connected())
        noteProblem();
}

Server::~Server() {
    // Needed after a failed connection too, since libpq still hands back an object to free; a null
    // is ignored.
    PQfinish(connection);
}

bool Server::connected() const {
    return connection && PQstatus(connection) == CONNECTION_OK;
}

void Server::noteProblem() {
    std::string text = connection ? PQerrorMessage(connection) : "memoria esaurita";
    // Breaks become spaces before withoutControls() sees them, which keeps the words of two lines
    // apart. The newline that usually ends a libpq message is then trimmed as a space.
    for (char &c : text)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    text = records::withoutControls(text);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    why = text.empty() ? "nessuna risposta" : text;
}

// record is set on Done alone; the other outcomes leave it as it was.
Server::Outcome Server::deliver(const Delivery &delivery, Shown &record) {
    std::string times;
    for (const std::string &time : delivery.boardTimes)
        times += (times.empty() ? "" : " ") + time;
    const std::string score = std::to_string(delivery.score);
    const std::string clicks = std::to_string(delivery.clicks);
    const std::string when = std::to_string(delivery.computerTime);
    // In the order of $1 to $8 in the query. The pointers belong to delivery and to the strings
    // above, which outlive the call.
    const char *values[] = {delivery.id.c_str(),
                            delivery.computer.c_str(),
                            delivery.account.c_str(),
                            delivery.name.c_str(),
                            score.c_str(),
                            clicks.c_str(),
                            times.c_str(),
                            when.c_str()};
    const Result result(
        PQexecParams(connection,
                     "SELECT score, name FROM memoria_lab.deliver($1::uuid, $2, $3, $4, "
                     "$5::integer, $6::integer, string_to_array($7, ' '), "
                     "to_timestamp($8::double precision))",
                     int(std::size(values)), nullptr, values, nullptr, nullptr, 0),
        &PQclear);
    if (result && PQresultStatus(result.get()) == PGRES_TUPLES_OK) {
        record = shownOf(result.get());
        return Outcome::Done;
    }
    noteProblem();
    // A data exception or an integrity violation: this record's own values, which no retry
    // changes. Anything else (the connection, the disk, a restart) may pass.
    const char *state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    // A lost connection is never a refusal. With the connection up, 22003 (number out of range) is
    // Refused, while 57014 (statement timeout) is Unreached and worth another try.
    if (connected() && state &&
        (std::string_view(state).substr(0, 2) == "22" ||
         std::string_view(state).substr(0, 2) == "23"))
        return Outcome::Refused;
    return Outcome::Unreached;
}

std::optional<Shown> Server::record() {
    const Result result(PQexecParams(connection, "SELECT score, name FROM memoria_lab.lab_record()",
                                     0, nullptr, nullptr, nullptr, nullptr, 0),
                        &PQclear);
    // An answer without a record is an empty Shown; none means there was no usable answer, which
    // the sync treats as an outage.
    if (result && PQresultStatus(result.get()) == PGRES_TUPLES_OK)
        return shownOf(result.get());
    noteProblem();
    return std::nullopt;
}

} // namespace lab
