"""What the screen shows, as pixels: rectangles of them, and the faces of cards."""

import collections
import os
import sys

from harness.failure import Failure

# Pixel tolerances (sum of the absolute channel differences).
NEAR_BACKGROUND = 70  # the faint caption of one row stays below this
SAME_COLOUR = 24
# Share of a face's pixels that may disagree between two cards of one picture: only
# the anti-aliased outline, blended with two different row colours, may. Measured:
# up to about 0.2 for one picture, from about 0.8 for two different ones.
SAME_PICTURE_MAX_DISAGREEMENT = 0.5
# The unequal pair just turned shows its faces under a veil of this much of the card's
# colour (the window's PictureButton::wrongVeil): a veiled face is the same picture.
WRONG_VEIL = 0.3

DEBUG = bool(os.environ.get("MEMORIA_E2E_DEBUG"))


def veiled(colour, background):
    return tuple(round((1 - WRONG_VEIL) * c + WRONG_VEIL * g)
                 for c, g in zip(colour, background))


def distance(a, b):
    return abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2])


class Picture:
    """A rectangle of RGB pixels."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixels(self):
        rgb = self.rgb
        return [tuple(rgb[i:i + 3]) for i in range(0, len(rgb), 3)]

    def crop(self, x, y, width, height):
        if x < 0 or y < 0 or x + width > self.width or y + height > self.height:
            raise Failure(f"region {width}x{height}+{x}+{y} is off the screen")
        rows = [self.rgb[((y + r) * self.width + x) * 3:((y + r) * self.width + x + width) * 3]
                for r in range(height)]
        return Picture(width, height, b"".join(rows))


def write_ppm(path, picture):
    with open(path, "wb") as file:
        file.write(b"P6 %d %d 255\n" % (picture.width, picture.height) + picture.rgb)


class Face:
    """What a card showed, with the row colour it was drawn on."""

    def __init__(self, picture, background):
        self.picture = picture
        self.pixels = picture.pixels()
        self.background = background

    def same_picture(self, other, max_disagreement=SAME_PICTURE_MAX_DISAGREEMENT):
        # Where a face is transparent each card shows its own row colour, so a pixel
        # agrees if it is the same colour on both cards or the background on both.
        considered = disagreeing = 0
        for a, b in zip(self.pixels, other.pixels):
            if distance(a, self.background) <= NEAR_BACKGROUND and \
                    distance(b, other.background) <= NEAR_BACKGROUND:
                continue
            considered += 1
            # One of the two may be veiled, with its own card's colour.
            if distance(a, b) > SAME_COLOUR and \
                    distance(veiled(a, other.background), b) > SAME_COLOUR and \
                    distance(a, veiled(b, self.background)) > SAME_COLOUR:
                disagreeing += 1
        if considered < 100:
            raise Failure("a face shows almost nothing but its background")
        if DEBUG:
            print(f"disagreement {disagreeing / considered:.3f}", file=sys.stderr)
        return disagreeing <= max_disagreement * considered

def most_common(pixels):
    return collections.Counter(pixels).most_common(1)[0][0]
