#!/usr/bin/python3
# Prints the accessibility tree of the app's web page as a screen reader reads it over AT-SPI:
# one JSON object per node (role, name, description, the states that matter, children), from the
# page's document down. Argument: the app's process id. Hidden and off-screen-only nodes are kept
# out, as a reader walking the page skips them.
import json
import sys

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

STATES = {
    'focusable': Atspi.StateType.FOCUSABLE,
    'focused': Atspi.StateType.FOCUSED,
    'checked': Atspi.StateType.CHECKED,
    'pressed': Atspi.StateType.PRESSED,
    'expanded': Atspi.StateType.EXPANDED,
    'selected': Atspi.StateType.SELECTED,
}


def node(acc, depth):
    try:
        states = acc.get_state_set()
        if not states.contains(Atspi.StateType.SHOWING) and not states.contains(Atspi.StateType.VISIBLE):
            return None
        out = {
            'role': acc.get_role_name(),
            'name': acc.get_name() or '',
            'description': acc.get_description() or '',
        }
        for key, state in STATES.items():
            if states.contains(state):
                out[key] = True
        attrs = acc.get_attributes() or {}
        if attrs.get('level'):
            out['level'] = attrs['level']
        if attrs.get('tag'):
            out['tag'] = attrs['tag']
        if attrs.get('id'):
            out['id'] = attrs['id']
        kids = []
        if depth < 60:
            for i in range(acc.get_child_count()):
                child = acc.get_child_at_index(i)
                if child is not None:
                    n = node(child, depth + 1)
                    if n is not None:
                        kids.append(n)
        if kids:
            out['children'] = kids
        return out
    except gi.repository.GLib.GError:
        return None


def find_document(acc, depth=0):
    try:
        role = acc.get_role()
    except gi.repository.GLib.GError:
        return None
    if role == Atspi.Role.DOCUMENT_WEB:
        return acc
    if depth > 30:
        return None
    for i in range(acc.get_child_count()):
        child = acc.get_child_at_index(i)
        if child is None:
            continue
        found = find_document(child, depth + 1)
        if found is not None:
            return found
    return None


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    apps = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
    # The page is served by WebKit's web process, a child of the app: its tree hangs below the
    # app's window, reached through the view's socket.
    app = next((a for a in apps if a is not None and a.get_process_id() == pid), None)
    if app is None:
        print(json.dumps({'error': f'no application of process {pid} on the accessibility bus', 'apps': [a.get_name() for a in apps if a]}))
        return
    docs = []
    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        if window is None:
            continue
        try:
            if not window.get_state_set().contains(Atspi.StateType.SHOWING):
                continue
        except gi.repository.GLib.GError:
            continue
        doc = find_document(window)
        if doc is not None:
            docs.append(doc)
    if not docs:
        print(json.dumps({'error': 'no web document below the app\'s shown windows'}))
        return
    print(json.dumps({'tree': node(docs[0], 0)}))


if __name__ == '__main__':
    main()
