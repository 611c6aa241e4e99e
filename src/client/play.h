#pragma once

// Where this window's game is played, chosen in one place: in the record service when it
// answers, so that a record means a game was played; else in this process, telling the
// player once why its record cannot be saved.

#include "game/playedgame.h"
#include "seams/seams.h"

#include <QString>

#include <memory>

class Form1;
class LocalGame;

namespace client {

class NamedDialogs;
class RemoteGame;

class Play {
public:
    // Why a game played here saves no record.
    static QString serviceDown() {
        return QStringLiteral("il servizio dei record non è in funzione");
    }
    static QString otherGame() {
        return QStringLiteral("stai già giocando un'altra partita su questo computer");
    }

    // directory: the record files; socketPath: the service's socket, empty where there is
    // none (the build tree), and the game writes the files itself.
    Play(Dialogs &dialogs, Random &random, Ending &ending, QString directory, QString socketPath);
    ~Play();
    Play(const Play &) = delete;
    Play &operator=(const Play &) = delete;

    // Asks the player's name (the service starts meanwhile), then starts the game where it
    // can be played; the window draws the game returned. Runs once.
    PlayedGame &start();

private:
    PlayedGame &playHere(Dialogs &boxes, const QString &unsavable);

    Dialogs &dialogs;
    Random &random;
    Ending &ending;
    const QString directory;
    const QString socketPath;
    std::unique_ptr<RemoteGame> remote;
    std::unique_ptr<NamedDialogs> named;
    std::unique_ptr<Form1> form;
    std::unique_ptr<LocalGame> local;
};

} // namespace client
