// Prints the wire's table and one message of every verb, as tests/service/python_client_test.py
// reads them: each line "verb WORD KINDS", then "message HEXLINE FIELD..." with a number as
// it is and a text in hex, so that no byte of it is lost on the way.

#include "wire/protocol.h"

#include <cstdio>
#include <string>

namespace {

std::string hex(const std::string &bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "x"; // never an empty word
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0xf];
    }
    return out;
}

} // namespace

int main() {
    // Texts that need every kind of escape, and a letter outside ASCII.
    const std::string texts[] = {"Anna 100%", "a\x1b\x7f\n\r Giò", "", "Memoria"};
    for (const wire::Entry &entry : wire::table) {
        std::string kinds;
        wire::Packet packet{entry.verb, {}, {}};
        for (const wire::Field &field : entry.fields) {
            if (field.kind == wire::Field::Kind::Number) {
                kinds += 'n';
                // Each end of the ranges, in turn.
                packet.numbers.push_back(kinds.size() % 2 ? field.least : field.most);
            } else {
                kinds += field.kind == wire::Field::Kind::Text ? 't' : 'r';
                packet.texts.push_back(field.kind == wire::Field::Kind::Text
                                           ? texts[packet.texts.size() % 4]
                                           : "un record si salva solo giocando");
            }
        }
        if (entry.verb == wire::Verb::Dialog)
            packet.numbers[5] = 2; // a name within its text
        std::string fields;
        std::size_t number = 0, text = 0;
        for (const char kind : kinds)
            fields += " " + (kind == 'n' ? std::to_string(packet.numbers[number++])
                                         : hex(packet.texts[text++]));
        if (!wire::decode(wire::encode(packet).substr(0, wire::encode(packet).size() - 1)))
            return 1; // the corpus holds messages only
        std::printf("verb %s %s\n", std::string(entry.word).c_str(), kinds.c_str());
        std::printf("message %s%s\n", hex(wire::encode(packet)).c_str(), fields.c_str());
    }
    return 0;
}
