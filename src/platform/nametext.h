#pragma once

#include <QString>
#include <QStringView>

// How a name as typed shows on screen; the name itself is never changed where it is kept.

// One line: control and line-separator characters show as spaces, and a name that holds
// right-to-left text is isolated (FSI ... PDI) so that it cannot reorder the text around
// it. The name's own isolate and embedding controls are dropped, so that none can close
// the isolation early. A name with no right-to-left letter cannot reorder anything and
// shows as it is: the marks have no glyph in the game's font, and the fallback font drawn
// for them would lower the line. The empty name stays empty.
QString nameOnOneLine(QStringView name);

// As nameOnOneLine, with a break opportunity (U+200B) after every `run` characters that
// have none, so that a box that wraps its text can wrap a long name too. run > 0.
QString nameThatWraps(QStringView name, int run = 24);

class QFontMetrics;
// nameOnOneLine, ending in "…" where it is wider than width pixels in these metrics.
QString nameOnOneLine(QStringView name, const QFontMetrics &metrics, int width);
