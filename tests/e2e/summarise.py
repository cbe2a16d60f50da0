"""Turns a JSON-lines transcript into short readable lines for golden files.

Usage: summarise.py TRANSCRIPT [EVENT...]

With no EVENT, every event but "cursor" is shown, and the dialog's control
list only by its title. Name "cursor" to see cursor shapes, "controls" to see
the control list of the "dialog" event. Paths under $WORK (slash or
backslash form) are shown as $WORK. Under wine the host's root is drive
Z:, where the POSIX host names it C:; both are shown as C:, and $WORK stands
for the short form of the folder (WORK_SHORT, with its drive) as well.
"""
import json
import os
import sys

ANSWERS = {1: "ok", 2: "cancel", 6: "yes", 7: "no"}


def hide_work(text):
    work = os.environ.get("WORK", "")
    if work:
        windows_work = work.replace("/", "\\")
        short = os.environ.get("WORK_SHORT", "")
        if short:
            text = text.replace(short, "C:" + windows_work)
        text = text.replace("Z:" + windows_work, "C:" + windows_work)
        text = text.replace(work, "$WORK").replace(windows_work, "$WORK")
    return text.replace("\n", "\\n")


def host_directory(directory):
    """The folder of an exec event in the host's form: under wine it is a
    Windows path on drive Z:, which is the host's root."""
    if directory.startswith("Z:\\"):
        directory = directory[2:].replace("\\", "/")
    return directory


def control_line(control):
    flags = "".join(flag for flag, on in (("v", control.get("visible")), ("e", control.get("enabled")),
                                          ("c", control.get("checked"))) if on)
    return f"  control {control['id']} [{flags}]: {hide_work(control.get('text', ''))}"


def describe(event, wanted):
    kind = event["event"]
    if kind == "messagebox":
        return [f"box {event['type']} {ANSWERS.get(event['answer'], event['answer'])}: {hide_work(event['text'])}"]
    if kind == "dialog":
        lines = [f"dialog: {hide_work(event['title'])}"]
        if "controls" in wanted:
            lines += [control_line(control) for control in event["controls"]]
        return lines
    if kind == "text":
        return [f"text {event['id']}: {hide_work(event['text'])}"]
    if kind == "check":
        return [f"check {event['id']} {event['state']}"]
    if kind == "show":
        return [f"show {event['id']} {int(bool(event['visible']))}"]
    if kind == "enable":
        return [f"enable {event['id']} {int(bool(event['enabled']))}"]
    if kind == "default":
        return [f"default {event['id']}"]
    if kind == "cursor":
        return [f"cursor {event['shape']}"]
    if kind == "exec":
        result = event["result"]
        outcome = "started" if result >= 32 else f"failed {result}"
        return [f"exec {hide_work(event['command'])} @ {hide_work(host_directory(event['directory']))}: {outcome}"]
    if kind == "enddialog":
        return [f"enddialog {event['result']}"]
    if kind == "error":
        return [f"error: {hide_work(event['text'])}"]
    if kind == "exit":
        return [f"exit {event['code']}"]
    return [f"{kind}: {json.dumps(event, sort_keys=True)}"]


def main():
    wanted = set(sys.argv[2:])
    shown = wanted - {"controls"} or None
    with open(sys.argv[1], encoding="utf-8") as transcript:
        for line in transcript:
            if not line.strip():
                continue
            event = json.loads(line)
            kind = event["event"]
            if shown is None and kind == "cursor":
                continue
            if shown is not None and kind not in shown and not (kind == "dialog" and "controls" in wanted):
                continue
            for text in describe(event, wanted):
                print(text)


main()
