#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A small screen reader over AT-SPI, the peer of the xcb accessibility smoke.

It listens to every object, focus and window event, as an assistive client
does, so the program's accessibility bridge sends them all with their
details, and reads the name, role and state of each event's source. Commands
on standard input, one per line, each answered on standard output:

  dump PID   the showing objects of that process's application, one line
             each: "role<TAB>name<TAB>value", then "end"
  events     the number of events heard so far
  quit       ends it

It prints "ready" once its listeners are registered."""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

EVENTS = [
    "object:state-changed",
    "object:children-changed",
    "object:selection-changed",
    "object:active-descendant-changed",
    "object:property-change",
    "object:text-changed",
    "object:text-caret-moved",
    "object:value-changed",
    "object:row-inserted",
    "object:row-deleted",
    "object:model-changed",
    "object:visible-data-changed",
    "focus:",
    "window:",
]

heard = 0


def value_of(obj):
    try:
        value = obj.get_value_iface()
        if value is not None:
            return str(value.get_current_value())
    except GLib.Error:
        pass
    try:
        text = obj.get_text_iface()
        if text is not None:
            return text.get_text(0, text.get_character_count())
    except GLib.Error:
        pass
    return ""


def read(obj):
    if obj is None:
        return
    try:
        obj.get_name()
        obj.get_role_name()
        obj.get_state_set()
        value_of(obj)
    except GLib.Error:
        pass  # the object went meanwhile, as objects do


def on_event(event):
    global heard
    heard += 1
    read(event.source)


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def dump(obj, out, depth=0):
    if obj is None or depth > 12:
        return
    try:
        states = obj.get_state_set()
        if depth > 0 and not states.contains(Atspi.StateType.SHOWING):
            return
        role = obj.get_role_name()
        if role == "table cell":
            return  # the goods, not the window's controls
        out.append("%s\t%s\t%s" % (clean(role), clean(obj.get_name()), clean(value_of(obj))))
        for i in range(obj.get_child_count()):
            dump(obj.get_child_at_index(i), out, depth + 1)
    except GLib.Error:
        pass


def on_command(source, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    words = line.split()
    if not words:
        return True
    if words[0] == "quit":
        loop.quit()
        return False
    if words[0] == "events":
        print(heard, flush=True)
    elif words[0] == "dump" and len(words) == 2:
        out = []
        dump(application(int(words[1])), out)
        for entry in out:
            print(entry)
        print("end", flush=True)
    return True


Atspi.init()
listener = Atspi.EventListener.new(on_event)
for name in EVENTS:
    listener.register(name)
loop = GLib.MainLoop()
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_command)
print("ready", flush=True)
loop.run()
