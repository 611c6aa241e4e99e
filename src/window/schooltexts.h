#pragma once

#include <QString>

// The texts of the menu bar that each school sets for itself: the credit line and its two
// items, the school's name and its web address. They come from a small file that the
// administrator edits; nothing else of the game can be set there.
struct SchoolTexts {
    QString credits; // the first menu's title
    QString mail;    // its items
    QString address;
    QString school;  // the first item of the "Scuola" menu
    QString website; // the last menu entry

    // The program's own texts, for a school that has set none.
    static SchoolTexts defaults();
};

// Reads `path`: lines "key = value" in UTF-8, with the keys crediti, posta, indirizzo,
// scuola and sito; blank lines, lines starting with # or ;, and a [scuola] heading are
// skipped. A key missing or left empty keeps its default, an unknown key is ignored, and a
// file that is missing, unreadable, not a regular file, larger than schoolFileMaxBytes or not UTF-8
// gives the defaults: the game starts whatever the file holds. `problem`, if given, gets
// one line saying why the file was not used, or stays empty.
SchoolTexts readSchoolTexts(const QString &path, QString *problem = nullptr);

inline constexpr qint64 schoolFileMaxBytes = 64 * 1024;
