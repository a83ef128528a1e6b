#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The system's Orca for a test's private session, beside any other Orca.

    private_orca.py [ORCA OPTIONS]

Debian's /usr/bin/orca refuses to start while another Orca of the same user
runs, and with --replace it SIGKILLs every process of the user named `orca`:
the developer's own screen reader, or another test run's. This runs that same
script with its single-instance check answering "none", its clean-up of other
Orcas refused, and its process named `orlune-orca`, so that neither this Orca
nor another one's --replace can find the other by name. The test's private
display and session bus keep the two apart otherwise.
"""

import importlib.machinery
import importlib.util
import sys

ORCA_SCRIPT = "/usr/bin/orca"
PROCESS_NAME = "orlune-orca"


def load_orca_script():
    loader = importlib.machinery.SourceFileLoader("orca_launcher", ORCA_SCRIPT)
    spec = importlib.util.spec_from_loader("orca_launcher", loader)
    script = importlib.util.module_from_spec(spec)
    loader.exec_module(script)
    return script


def main():
    if any(arg in ("-r", "--replace", "-s", "--setup") for arg in sys.argv[1:]):
        sys.exit("private_orca.py: --replace and --setup would stop other Orcas")
    script = load_orca_script()
    rename = script.setProcessName
    script.setProcessName = lambda _name: rename(PROCESS_NAME)
    script.otherOrcas = lambda: []

    def refuse_cleanup(_signal):
        raise RuntimeError("private_orca.py never stops another Orca")

    script.cleanup = refuse_cleanup
    sys.argv[0] = PROCESS_NAME
    sys.exit(script.main())


if __name__ == "__main__":
    main()
