# SPDX-License-Identifier: MIT
"""Drives a running application over AT-SPI the way assistive technology does.

Import it from a test script run with Debian's /usr/bin/python3 (it needs
python3-pyatspi). Every look-up walks the live accessible tree again, so the
objects found are those the application shows now.
"""

import time

import pyatspi


class DriverError(AssertionError):
    pass


def wait_until(condition, timeout=10.0, step=0.05, what="condition"):
    """Polls condition() until it gives a true value, which is returned."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = condition()
            if value:
                return value
        except Exception as error:  # the tree may change while it is read
            last_error = error
        time.sleep(step)
    raise DriverError(f"timed out waiting for {what}" + (f" ({last_error})" if last_error else ""))


def walk(node):
    yield node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child)


def has_state(node, state):
    return node.getState().contains(state)


class Application:
    """One application on the accessibility bus, found by its name."""

    def __init__(self, name, timeout=45.0):
        self.name = name
        self.root = wait_until(self._find, timeout, what=f"application {name!r} on the bus")

    def _find(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == self.name and app.childCount > 0:
                return app
        return None

    def find_all(self, predicate):
        return [node for node in walk(self.root) if predicate(node)]

    def find(self, predicate, what, timeout=10.0):
        def one():
            found = self.find_all(predicate)
            return found[0] if found else None

        return wait_until(one, timeout, what=what)

    def button(self, name):
        return self.find(lambda n: n.getRoleName() == "push button" and n.name == name,
                         f"button {name!r}")

    def single_line_text(self):
        """The first single-line editable text field."""
        return self.find(lambda n: n.getRoleName() == "text"
                         and has_state(n, pyatspi.STATE_SINGLE_LINE)
                         and has_state(n, pyatspi.STATE_EDITABLE), "a single-line text field")

    def multi_line_text(self):
        """The first multi-line text (a log, for example)."""
        return self.find(lambda n: n.getRoleName() == "text"
                         and has_state(n, pyatspi.STATE_MULTI_LINE), "a multi-line text")


def enabled(node):
    return has_state(node, pyatspi.STATE_ENABLED) and has_state(node, pyatspi.STATE_SENSITIVE)


def showing(node):
    return has_state(node, pyatspi.STATE_SHOWING)


def set_text(node, text):
    node.queryEditableText().setTextContents(text)


def text_of(node):
    return node.queryText().getText(0, -1)


def press(node):
    """Performs the object's first action (a button's click)."""
    if not node.queryAction().doAction(0):
        raise DriverError(f"{node.name!r} refused its action")
