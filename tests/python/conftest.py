"""Hypothesis profiles. CI draws a fixed set of examples, so whether a change
lands never hangs on the luck of a draw and a slow machine never trips a
deadline; local runs keep drawing fresh examples to find new faults."""

import os

from hypothesis import settings

settings.register_profile("ci", derandomize=True, deadline=None, print_blob=True)
settings.load_profile(os.environ.get("HYPOTHESIS_PROFILE", "default"))
