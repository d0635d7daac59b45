#!/usr/bin/env bash
# Checks what a screen reader gets from sumbrix-gui through AT-SPI, the Linux accessibility bus:
# runs the window under Xvfb with a private session bus and the accessibility bus, then walks its
# tree with pyatspi. Every control must have a name (the expected ones are listed below) and every
# control a user can act on a description; then it verifies a small checksum file by setting the
# input and pressing Verify and Start through AT-SPI alone, and checks that a result row reads as
# "GOOD, <hash>, <file>" from its row header and each cell as its own text, and that the splitter
# and its divider are named. Installs what it needs and builds the programs.
# Usage: scripts/check-accessibility.sh [BUILD_DIR]
set -euo pipefail

if [[ "${1:-}" == "--inside" ]]; then
  GUI=$2 DEMO=$3
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  sleep 1
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$GUI" 2>/dev/null &
  PID=$!
  status=0
  DEMO=$DEMO /usr/bin/python3 - <<'PY' || status=$?
import os, sys, time
import pyatspi
from gi.repository import GLib

demo = os.environ["DEMO"]
failures = []
desktop = pyatspi.Registry.getDesktop(0)
app = None
for _ in range(100):
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.name == "sumbrix-gui":
            app = child
    if app is not None:
        break
    time.sleep(0.1)
if app is None:
    sys.exit("FAIL: sumbrix-gui did not appear on the accessibility bus")

nodes = []
def walk(node):
    nodes.append(node)
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None and node.getRoleName() != "table":
            walk(child)
walk(app)

acting = {"push button", "radio button", "check box", "text", "table", "progress bar"}
named = {}
for node in nodes:
    role = node.getRoleName()
    if role in acting | {"label", "status bar"}:
        if not node.name:
            failures.append(f"a {role} has no name")
        named[(role, node.name)] = node
    if role in acting and not node.description:
        failures.append(f"{role} '{node.name}' has no description")

expected = [("panel", "Operation"), ("radio button", "Calculate"), ("radio button", "Verify"),
            ("panel", "Algorithm"), ("radio button", "KELM CRC"), ("radio button", "MD5"),
            ("radio button", "SHA-512"), ("text", "File, path or wildcard"),
            ("push button", "Browse file..."), ("push button", "Browse folder..."),
            ("check box", "Recurse sub-directories"), ("check box", "Input is a list of files (-@)"),
            ("check box", "Also write results to file"), ("text", "Output file"),
            ("push button", "Browse output file"), ("push button", "Start"), ("push button", "Stop"),
            ("table", "Results"), ("text", "Log"), ("progress bar", "Progress"),
            ("push button", "Export grid..."), ("push button", "Open output"),
            ("push button", "Open folder"), ("status bar", "Status"),
            ("split pane", "Result list and log"), ("separator", "Divider")]
present = {(n.getRoleName(), n.name) for n in nodes}
for item in expected:
    if item not in present:
        failures.append(f"no {item[0]} named '{item[1]}'")
for role, name in sorted(present):
    if role in acting | {"status bar", "panel", "split pane", "separator"} and name:
        print(f"  {role}: {name}")

def find(role, name):
    for n in nodes:
        if n.getRoleName() == role and n.name == name:
            return n
    raise SystemExit(f"FAIL: no {role} '{name}'")

def press(node):
    action = node.queryAction()  # the first action: Press for a button, Toggle for a radio button
    action.doAction(0)

# A verify job driven through AT-SPI alone.
edit = find("text", "File, path or wildcard")
verify = find("radio button", "Verify")
press(verify)
for _ in range(50):
    if verify.getState().contains(pyatspi.STATE_CHECKED):
        break
    time.sleep(0.1)
# The input edit is named after its caption, which follows the operation.
for _ in range(50):
    GLib.MainContext.default().iteration(False)  # name changes arrive as events
    edit.clear_cache()
    if edit.name == "Checksum file to verify":
        break
    time.sleep(0.1)
if edit.name != "Checksum file to verify":
    failures.append(f"after Verify the input edit is named {edit.name!r}")
edit.queryEditableText().setTextContents(os.path.join(demo, "sums.txt"))
press(find("push button", "Start"))
table = find("table", "Results").queryTable()
for _ in range(100):
    if table.nRows >= 2:
        break
    time.sleep(0.1)
rows = [table.getRowHeader(r).name for r in range(table.nRows)]
print("  rows:", rows)
for row, want in enumerate(["GOOD", "BAD"]):
    if row >= len(rows) or not rows[row].startswith(want + ", ") or not rows[row].endswith(".txt"):
        failures.append(f"row {row} reads {rows[row] if row < len(rows) else None!r}, not '{want}, <hash>, <file>'")
        continue
    cells = [table.getAccessibleAt(row, column).name for column in range(3)]
    if ", ".join(cells) != rows[row] or cells[0] != want:
        failures.append(f"the cells of row {row} read {cells!r}")
bar = find("status bar", "Status")
bar.clear_cache()
status = bar.description
print("  status:", status)
if status != "Good: 1   Bad: 1   Missing: 0   Invalid: 0":
    failures.append(f"the status bar reads {status!r}")

for f in failures:
    print("FAIL:", f)
print("accessibility:", "every check passed" if not failures else f"{len(failures)} check(s) failed")
sys.exit(1 if failures else 0)
PY
  kill "$PID" 2>/dev/null || true
  wait "$PID" 2>/dev/null || true
  exit "$status"
fi

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build}")
bash "$ROOT/scripts/deps.sh" xvfb xauth dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUMBRIX_GUI=ON >/dev/null
cmake --build "$BUILD" --target sumbrix sumbrix-gui >/dev/null

DEMO=$(mktemp -d)
trap 'rm -rf "$DEMO"' EXIT
printf 'good\n' >"$DEMO/good.txt"
printf 'bad\n' >"$DEMO/bad.txt"
for Name in good bad; do "$BUILD/console/sumbrix" -md5 "$DEMO/$Name.txt" 2>/dev/null | grep ' \*'; done >"$DEMO/sums.txt"
printf 'changed\n' >>"$DEMO/bad.txt"
xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- "$0" --inside "$BUILD/gui/sumbrix-gui" "$DEMO" 2> >(grep -v -e 'fd limit' -e 'Activating service' -e 'Successfully activated' -e 'SpiRegistry' >&2)
