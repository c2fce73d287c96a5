"""Pure-Python tools over kirv_native: the ``kirv`` command line and the data-frame bridges."""
