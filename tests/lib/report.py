"""How a test script ends: each problem on a line of its own after "FAIL: ",
then a summary line where one is given, and the status CTest reads."""


def finish(problems, summary=None):
    """Prints the problems, then `summary` if given; returns 1 where there
    are problems, else 0."""
    for problem in problems:
        print("FAIL:", problem)
    if summary:
        print(summary)
    return 1 if problems else 0
