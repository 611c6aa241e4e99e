#pragma once

// Qt 6.4's Wayland input context assumes an input seat: under a compositor without one (a
// kiosk or a headless session), the first text field it draws crashes the program. So
// before the application exists, when a Wayland compositor answers and has no seat, the
// game takes no input method from the platform; a seat, or an input method the user has
// chosen (QT_IM_MODULE), leaves everything as Qt would have it.
void avoidSeatlessInputContext();

// Whether the Wayland compositor of the environment answers and announces no input seat.
// False where no compositor answers.
bool waylandWithoutSeat();
