"""``python3 -m harness ...`` in tests/e2e, or ``python3 tests/e2e/harness ...``
from anywhere: the command line (see cli.py)."""

import sys
from pathlib import Path

if not __package__:
    # Run as a folder: the package is then not importable by its name yet.
    sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

from harness.cli import main  # noqa: E402

sys.exit(main(sys.argv))
