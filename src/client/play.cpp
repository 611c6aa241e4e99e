#include "client/play.h"

#include "client/nameddialogs.h"
#include "client/remotegame.h"
#include "game/form1.h"
#include "game/localgame.h"

#include <QTimer>

namespace client {

Play::Play(Dialogs &dialogs, Random &random, Ending &ending, QString directory, QString socketPath)
    : dialogs(dialogs)
    , random(random)
    , ending(ending)
    , directory(std::move(directory))
    , socketPath(std::move(socketPath)) {}

Play::~Play() = default;

PlayedGame &Play::start() {
    if (socketPath.isEmpty())
        return playHere(dialogs, {});
    remote = std::make_unique<RemoteGame>(dialogs, ending, socketPath);
    // The prompt shows first, as fast as any window; the service starts while the name is
    // typed.
    QTimer::singleShot(0, remote.get(), [this] { remote->open(); });
    const QString name =
        dialogs.inputBox(Form1::namePrompt(), Form1::applicationTitle(), records::maxNameLength);
    const RemoteGame::Started started = remote->start(name);
    if (started == RemoteGame::Started::Ready)
        return *remote;
    named = std::make_unique<NamedDialogs>(dialogs, name);
    return playHere(*named, started == RemoteGame::Started::Busy ? otherGame() : serviceDown());
}

PlayedGame &Play::playHere(Dialogs &boxes, const QString &unsavable) {
    form = std::make_unique<Form1>(boxes, random, ending, RecordPlace{directory, unsavable});
    // The name prompt comes first, as fast as any window; the board is built behind it.
    form->Form_Load();
    local = std::make_unique<LocalGame>(*form);
    return *local;
}

} // namespace client
