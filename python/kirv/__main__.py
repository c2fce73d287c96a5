"""`python -m kirv`: the same command line as the `kirv` script."""

from kirv.cli import main

raise SystemExit(main())
