#pragma once

// The lab's record on the computer: the folder "lab" of the record directory, where the
// games put the records they beat (the outbox, one file a record) and read the lab's
// record that memoria-lab-sync last brought from the school's server (the local copy).
// Standard library and POSIX only, no network: the game never opens one.

#include "records/store.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lab {

inline constexpr std::string_view folderName = "lab";
inline constexpr std::string_view outboxName = "outbox";
inline constexpr std::string_view copyName = "record";
inline constexpr std::string_view stateName = "sync-state";

// A beaten lab record as a game gives it, with its evidence.
struct Delivery {
    std::string id;       // 32 hex digits, random; a retried delivery keeps it
    std::string computer; // the host's name
    std::string account;  // who played, as the record service names the account
    std::string name;     // the holder, without controls
    int score = 0;
    int clicks = 0;
    std::vector<std::string> boardTimes; // the clock when each board was completed
    long long computerTime = 0;          // seconds since the epoch, by this computer's clock
};

// The text of an outbox file, and back: none if it is not one that encode() made.
std::string encode(const Delivery &delivery);
std::optional<Delivery> decode(std::string_view text);

// The lab's record as the local copy holds it: both empty when the lab has none yet.
struct Shown {
    std::string score;
    std::string holder;
};

// Why a file of the lab folder could not be written or read: the record files' failure,
// which names the path and the reason in Italian, since the lab's files are written as they
// are.
using Failure = records::Failure;

// The lab folder of one record directory.
class Lab {
public:
    explicit Lab(std::string recordDirectory);

    std::string folder() const;
    std::string outbox() const;

    // The local copy, or none when the lab is off (no copy: memoria-lab-sync has no valid
    // settings). Read as the record files are: a regular file only, never through a link,
    // never blocking, at most maxCopySize bytes. Never throws: what cannot be read is off.
    std::optional<Shown> shown() const;

    // Puts the record in the outbox, atomically: a temporary file created exclusively in
    // the lab folder, flushed, renamed into the outbox, the outbox flushed. Gives it a
    // new id and this computer's name and time. Throws Failure.
    Delivery offer(Delivery delivery) const;

    // The outbox's records, oldest first (by the time they were written, as finely as the
    // filesystem's clock tells); only names that offer() makes.
    std::vector<std::string> pending() const;
    // The text of one, none if it has gone.
    std::optional<std::string> read(const std::string &entry) const;
    // Removes one that the server has, and flushes the outbox. Throws Failure.
    void remove(const std::string &entry) const;
    // Sets one that cannot be read aside (".broken"), out of every later delivery.
    void setAside(const std::string &entry) const;

    // Writes the local copy atomically (mode 0644: every user reads it), making the
    // folders when missing. Names lose their controls. Throws Failure.
    void keep(const Shown &shown) const;
    // The lab is off: the local copy goes, the outbox stays for a later delivery.
    void turnOff() const;

    // The sync's small state between its runs (one word, empty if none).
    std::string state() const;
    void setState(std::string_view state) const;

    static constexpr std::size_t maxCopySize = 4096;

private:
    void makeFolders() const;
    void write(const std::string &directory, std::string_view name, std::string_view bytes,
               unsigned mode) const;

    std::string directory; // the record directory, ending in '/'
};

} // namespace lab
