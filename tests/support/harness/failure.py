"""How a check of the harnesses fails: one exception that every part raises."""


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)
