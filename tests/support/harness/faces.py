"""The names of the twelve faces as the game speaks them, read from the game's own source
where they are written once, so that no harness keeps a copy that could drift."""

import os
import re

from harness.failure import Failure

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                       "..", "..", "..", "src"))
# The definition of the function that names a face, and a brace list of string literals.
DEFINITION = re.compile(r"\bfaceName\s*\([^()]*\)\s*\{")
STRING = r'"(?:[^"\\]|\\.)*"'
STRING_LIST = re.compile(r"\{\s*(" + STRING + r"(?:\s*,\s*" + STRING + r")*)\s*,?\s*\}")


def read_faces(source=SOURCE):
    """The face names in the file that defines faceName: its one list of strings."""
    for folder, _, files in sorted(os.walk(source)):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as file:
                text = file.read()
            if not DEFINITION.search(text):
                continue
            lists = STRING_LIST.findall(text)
            if len(lists) != 1:
                raise Failure(f"{path} defines faceName with {len(lists)} lists of strings, "
                              "not one: tell tests/support/harness/faces.py which holds the faces")
            faces = [literal[1:-1] for literal in re.findall(STRING, lists[0])]
            if len(faces) != 12 or len(set(faces)) != 12:
                raise Failure(f"{path}: {faces} are not twelve distinct face names")
            return set(faces)
    raise Failure(f"no definition of faceName under {source}")


FACES = read_faces()
