"""Sphinx configuration of the kirv-native documentation (make docs)."""

import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE / "_ext"))

project = "kirv-native"
author = "the kirv-native developers"
copyright = "the kirv-native developers"  # noqa: A001 (Sphinx's name)

extensions = ["myst_parser", "sphinx.ext.autodoc", "kirv_stubs"]
source_suffix = {".md": "markdown"}
exclude_patterns = ["_build"]
myst_heading_anchors = 3
html_theme = "alabaster"
html_title = "kirv-native"
autodoc_member_order = "bysource"
# Only the stubs' texts: the module's own signature lines carry no types.
autodoc_typehints = "signature"
