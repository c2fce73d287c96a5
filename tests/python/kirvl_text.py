"""Helpers shared by the KIRVL tests."""

import kirv_native


def kirvl(*lines, prologue=True):
    """A document of the given lines, each ended by a line feed."""
    head = ["!kirvl 1"] if prologue else []
    return "".join(line + "\n" for line in head + list(lines))


def hard_error(text, **kwargs):
    """The KirvlError that parsing text raises."""
    try:
        kirv_native.kirvl_parse(text, **kwargs)
    except kirv_native.KirvlError as error:
        return error
    raise AssertionError("no KirvlError")


def diagnostics(text, **kwargs):
    """(kind, line, message) of every diagnostic of the parsed text."""
    doc = kirv_native.kirvl_parse(text, **kwargs)
    return [(d["kind"], d["line"], d["message"]) for d in doc.diagnostics]
