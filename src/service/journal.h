#pragma once

// What the record service writes to the journal of what a client sent: standard library
// only, so that the fuzz target checks it on its own.

#include <string>
#include <string_view>

namespace service {

// A name as the journal shows it: quoted, with every control, line-separator and
// bidirectional-formatting character, and every byte that is not UTF-8, escaped, so that
// no name can forge or hide a line of the journal.
std::string loggedName(std::string_view name);

// An account as describe() names it, after a preposition, elided as Italian writes it:
// ("da", "l'utente anna") gives "dall'utente anna", ("di", "un utente sconosciuto") gives
// "di un utente sconosciuto".
std::string after(std::string_view preposition, std::string_view who);

} // namespace service
