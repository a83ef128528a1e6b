#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads one application's accessible tree over AT-SPI, as a screen reader does.

Waits until the application named APP is on the accessibility bus with a window, and (with
--focus) until the object of that name has the focus, then prints one line per accessible
object, fields separated by tabs:

    depth  role  name  description  states  relations

states is a comma-separated list of state names (focused, enabled, focusable, ...);
relations a comma-separated list of "relation=target name". Tabs and line breaks inside
texts are printed as spaces. Exits 1 when the application or the focus never shows up.

With --set-value NAME=VALUE the probe then sets the value of the object named NAME (through
its Value interface, as a screen reader's user moving a slider), and with
--await-description NAME=TEXT it waits until the object named NAME has that description
before it prints the tree; it exits 1 when the description never comes.

With --press NAME the probe then performs the action of the push button named NAME (as a
screen reader's user pressing it), and with --then-focus NAME it waits until the object of
that name has the focus before it prints the tree; it exits 1 when the button is missing or
the focus never arrives.
"""

import argparse
import sys
import time

import pyatspi

STATES = {
    "focused": pyatspi.STATE_FOCUSED,
    "focusable": pyatspi.STATE_FOCUSABLE,
    "enabled": pyatspi.STATE_ENABLED,
    "sensitive": pyatspi.STATE_SENSITIVE,
    "editable": pyatspi.STATE_EDITABLE,
    "showing": pyatspi.STATE_SHOWING,
    "multi-line": pyatspi.STATE_MULTI_LINE,
    "expanded": pyatspi.STATE_EXPANDED,
}

RELATIONS = {
    pyatspi.RELATION_LABEL_FOR: "label-for",
    pyatspi.RELATION_LABELLED_BY: "labelled-by",
}


def clean(text):
    return " ".join((text or "").replace("\t", " ").splitlines())


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == name and app.childCount > 0:
            return app
    return None


def walk(node, depth=0):
    yield depth, node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child, depth + 1)


def focused_name(app):
    for _, node in walk(app):
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            return node.name
    return None


def value_of_named(app, name):
    """The Value interface of the first object named NAME that has one (not its label)."""
    for _, node in walk(app):
        if node.name == name:
            try:
                return node.queryValue()
            except NotImplementedError:
                continue
    return None


def button_named(app, name):
    for _, node in walk(app):
        if node.getRoleName() == "push button" and node.name == name:
            return node
    return None


def descriptions_of_named(app, name):
    return [node.description for _, node in walk(app) if node.name == name]


def split_pair(text):
    name, _, value = text.partition("=")
    return name, value


def describe(depth, node):
    state = node.getState()
    states = [name for name, value in STATES.items() if state.contains(value)]
    relations = []
    for relation in node.getRelationSet():
        kind = RELATIONS.get(relation.getRelationType())
        if kind is None:
            continue
        for index in range(relation.getNTargets()):
            relations.append(f"{kind}={clean(relation.getTarget(index).name)}")
    fields = [str(depth), node.getRoleName(), clean(node.name), clean(node.description),
              ",".join(states), ",".join(relations)]
    return "\t".join(fields)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app")
    parser.add_argument("--focus", help="wait until the object with this name has the focus")
    parser.add_argument("--timeout", type=float, default=20.0)
    parser.add_argument("--set-value", metavar="NAME=VALUE")
    parser.add_argument("--await-description", metavar="NAME=TEXT")
    parser.add_argument("--press", metavar="NAME", help="press the push button with this name")
    parser.add_argument("--then-focus", metavar="NAME",
                        help="after pressing, wait until the object with this name has the focus")
    args = parser.parse_args()

    deadline = time.monotonic() + args.timeout
    app = None
    while time.monotonic() < deadline:
        try:
            app = find_application(args.app)
            if app is not None and (args.focus is None or focused_name(app) == args.focus):
                break
        except Exception:  # the application may still be registering its objects
            pass
        time.sleep(0.1)
    else:
        if app is None:
            print(f"atspi_probe: no application named {args.app!r} on the bus", file=sys.stderr)
        else:
            print(f"atspi_probe: focus stayed on {focused_name(app)!r}", file=sys.stderr)
            for depth, node in walk(app):
                print(describe(depth, node), file=sys.stderr)
        return 1

    if args.set_value:
        name, value = split_pair(args.set_value)
        target = value_of_named(app, name)
        if target is None:
            print(f"atspi_probe: no object named {name!r} with a value", file=sys.stderr)
            return 1
        target.currentValue = float(value)
    if args.await_description:
        name, text = split_pair(args.await_description)
        seen = []
        while time.monotonic() < deadline:
            seen = descriptions_of_named(app, name)
            if text in seen:
                break
            time.sleep(0.1)
        else:
            print(f"atspi_probe: {name!r} kept the descriptions {seen!r}", file=sys.stderr)
            return 1

    if args.press:
        button = button_named(app, args.press)
        if button is None:
            print(f"atspi_probe: no push button named {args.press!r}", file=sys.stderr)
            return 1
        if not button.queryAction().doAction(0):
            print(f"atspi_probe: {args.press!r} refused its action", file=sys.stderr)
            return 1
    if args.then_focus:
        while time.monotonic() < deadline:
            try:
                if focused_name(app) == args.then_focus:
                    break
            except Exception:  # the new window may still be registering its objects
                pass
            time.sleep(0.1)
        else:
            print(f"atspi_probe: after pressing, the focus stayed on {focused_name(app)!r}",
                  file=sys.stderr)
            for depth, node in walk(app):
                print(describe(depth, node), file=sys.stderr)
            return 1

    for depth, node in walk(app):
        print(describe(depth, node))
    return 0


if __name__ == "__main__":
    sys.exit(main())
