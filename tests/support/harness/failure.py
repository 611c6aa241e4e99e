"""How a check of the end-to-end harness fails: one exception that every part raises."""


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)
