// What a game's end does with a beaten lab record, for the tests that play many computers:
//   lab_offer RECORD-DIRECTORY SCORE CLICKS NAME [BOARD-TIME...]
// Prints the delivery's id.

#include "lab/lab.h"

#include <iostream>
#include <string>

int main(int argc, char **argv) {
    if (argc < 5) {
        std::cerr << "usage: lab_offer DIRECTORY SCORE CLICKS NAME [TIME...]\n";
        return 2;
    }
    lab::Delivery delivery;
    delivery.account = "l'utente prova (uid 1)";
    delivery.score = std::stoi(argv[2]);
    delivery.clicks = std::stoi(argv[3]);
    delivery.name = argv[4];
    for (int i = 5; i < argc; ++i)
        delivery.boardTimes.emplace_back(argv[i]);
    try {
        std::cout << lab::Lab(argv[1]).offer(delivery).id << "\n";
    } catch (const std::exception &failure) {
        std::cerr << failure.what() << "\n";
        return 1;
    }
}
