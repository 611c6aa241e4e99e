/*
 * Converts between the game's enums and their wire counterparts with plain casts, in both
 * directions, and proves at compile time that the listed numbers agree. The assertions carry the
 * whole guarantee: the conversions below them test nothing at run time. toWire() and toCore() are
 * overload sets, so the argument's enum picks the conversion, and a core name needs its leading ::
 * wherever wire declares the same one.
 */
#pragma once

// The core's values as the wire carries them, tied one to one: reordering an enum of the
// core breaks the build here, never the wire. Seen by both ends, the service and the
// window's client.

#include "game/form1.h"
#include "seams/seams.h"
#include "wire/protocol.h"

namespace wire {

// The two enums are distinct types, so both are compared as int.
template <typename Core, typename Wire> constexpr bool same(Core core, Wire value) {
    return int(core) == int(value);
}

static_assert(cardCount == ::cardCount && labelCount == ::labelCount && backCount == ::backCount &&
              faceCount == ::faceCount);
// Each enumerator is tied by its own same(), so a value added to both sides needs one here too.
static_assert(same(PictureRef::Kind::Bitmap, PictureKind::Bitmap) &&
              same(PictureRef::Kind::Icon, PictureKind::Icon));
static_assert(same(::Message::Buttons::Ok, BoxButtons::Ok) &&
              same(::Message::Buttons::YesNo, BoxButtons::YesNo));
static_assert(same(::Message::Icon::None, BoxIcon::None) &&
              same(::Message::Icon::Question, BoxIcon::Question) &&
              same(::Message::Icon::Critical, BoxIcon::Critical));
static_assert(same(Dialogs::Answer::Ok, BoxAnswer::Ok) &&
              same(Dialogs::Answer::Yes, BoxAnswer::Yes) &&
              same(Dialogs::Answer::No, BoxAnswer::No));
static_assert(same(::Turn::NotTurned, Turn::NotTurned) &&
              same(::Turn::FirstCard, Turn::FirstCard) &&
              same(::Turn::PairFound, Turn::PairFound) && same(::Turn::NotAPair, Turn::NotAPair) &&
              same(::Turn::BoardCompleted, Turn::BoardCompleted));
static_assert(same(::Label::lblconto, Label::lblconto) &&
              same(::Label::lblconto1, Label::lblconto1) &&
              same(::Label::lblnome, Label::lblnome) && same(::Label::lblnome1, Label::lblnome1) &&
              same(::Label::lblpunti, Label::lblpunti));

constexpr PictureKind toWire(PictureRef::Kind kind) {
    return PictureKind(kind);
}
constexpr BoxButtons toWire(::Message::Buttons buttons) {
    return BoxButtons(buttons);
}
constexpr BoxIcon toWire(::Message::Icon icon) {
    return BoxIcon(icon);
}
constexpr BoxAnswer toWire(Dialogs::Answer answer) {
    return BoxAnswer(answer);
}
constexpr Turn toWire(::Turn turn) {
    return Turn(turn);
}
constexpr Label toWire(::Label label) {
    return Label(label);
}

// A cast also accepts numbers that name no enumerator, so these rely on decode() having held the
// field to its range in the table, such as 0 to 1 for a card's kind.
constexpr PictureRef::Kind toCore(PictureKind kind) {
    return PictureRef::Kind(kind);
}
constexpr ::Message::Buttons toCore(BoxButtons buttons) {
    return ::Message::Buttons(buttons);
}
constexpr ::Message::Icon toCore(BoxIcon icon) {
    return ::Message::Icon(icon);
}
constexpr Dialogs::Answer toCore(BoxAnswer answer) {
    return Dialogs::Answer(answer);
}
constexpr ::Turn toCore(Turn turn) {
    return ::Turn(turn);
}
constexpr ::Label toCore(Label label) {
    return ::Label(label);
}

} // namespace wire
