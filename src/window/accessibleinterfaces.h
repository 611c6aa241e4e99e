#pragma once

namespace a11y {

// How our own widgets show to assistive technology: the announcer as a notification, the
// star's legend as one static text, and our labels with the accessible name they are given
// (what they are), handing their text on as value and description (what they say). Installs once
// for the program; call it before the first such widget exists, as Qt keeps the interface it makes
// for a widget.
void installAccessibleInterfaces();

} // namespace a11y
