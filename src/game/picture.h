#pragma once

// Which numbered picture a card shows: bitmaps 1-12 are the faces (value v shows bitmap
// v + 1), icons 1-22 the backs; number 0 is no picture.
struct PictureRef {
    static constexpr int firstNumber = 1;

    enum class Kind { Bitmap, Icon } kind = Kind::Icon;
    int number = 0;

    static constexpr PictureRef back(int number) { return {Kind::Icon, number}; }
    static constexpr PictureRef face(int value) { return {Kind::Bitmap, firstNumber + value}; }
    bool isFace() const { return kind == Kind::Bitmap; }

    friend bool operator==(const PictureRef &, const PictureRef &) = default;
};
