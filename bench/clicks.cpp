// Median time of the three kinds of card click on a real window, repaint included.
#include "window_fixture.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes a copy, so sorting leaves the caller's samples in order. With an even count it returns the
// upper middle one: index 100 of 200. An empty vector would be read out of bounds; main's minimum
// of one round prevents that.
double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char *argv[]) {
    // Must precede QApplication, which picks its platform plugin on construction; a platform
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    WindowGame game;
    // Queues rounds + 2 boards, with backs cycling through 1 to 22.
    for (int b = 0; b <= rounds + 1; ++b)
        game.random.addBoard(1 + b % 22, inOrder, inOrder);
    game.startShown();
    // Drains the events of first showing, so the first sample doesn't pay for them.
    QApplication::processEvents();

    QElapsedTimer timer;
    const auto timed = [&](int card) {
        timer.start();
        game.click(card);
        QApplication::processEvents(); // the repaint of what changed
        return timer.nsecsElapsed() / 1e6;
    };

    std::vector<double> first, unequal, completing;
    for (int r = 0; r < rounds; ++r) {
        first.push_back(timed(1));
        unequal.push_back(timed(14));
        // Untimed set-up for the completing click.
        for (int i = 1; i <= 6; ++i)
            game.findPair(i);
        game.click(0);
        completing.push_back(timed(12));
    }
    // A wrong count means the last timing measured something else.
    if (game.caption(Label::lblconto1) != QString::number(rounds)) {
        std::fprintf(stderr, "the boards were not completed as planned\n");
        return 1;
    }
    std::printf("median over %d rounds, ms\n", rounds);
    std::printf("first click                %.3f\n", median(first));
    std::printf("second click, unequal pair %.3f\n", median(unequal));
    std::printf("click completing a board   %.3f\n", median(completing));
    return 0;
}
