#pragma once

#include <QString>

namespace recordfiles {

// Replaces the score file, then the holder's file, each with one line ending in CR LF.
// Both new files are written before either replaces its old one, by a rename that
// replaces a link rather than writing through it. Throws RecordFileError; the old record
// then stays whole in both files.
void save(const QString &scorePath, const QString &score, const QString &holderPath,
          const QString &holder);

} // namespace recordfiles
