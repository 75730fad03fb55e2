#!/usr/bin/env bash
# Staged firmware update of this machine's Corvel boards, for a fleet tool
# to run on one machine after another (stopping the wave where it exits
# non-zero):
#
#   scripts/fleet-update.sh [--skip-missing-image] IMAGES [REPORT]
#
# runs `adapterctl --json --yes update --all --if-newer --fail-fast --dir
# IMAGES` in the working directory (where the update's backups go): a board
# that already carries the image's version or a newer one is skipped, the
# first board that fails stops the run (the boards after it are not run).
# With --skip-missing-image a board the folder has no image for is skipped
# too instead of stopping the run. The JSON document is kept in REPORT (default fleet-update.json) and
# summed up one line a board. A second run on the same machine changes
# nothing and exits 0.
#
# Exit status: adapterctl's (0 when every board is updated or current;
# else the first failing board's, see the README's exit statuses), 1 when
# its document cannot be read. ADAPTERCTL names the program (default:
# adapterctl on the PATH). Needs python3 to read the document.
set -u

flags=(--json --yes update --all --if-newer --fail-fast)
if [[ ${1:-} == --skip-missing-image ]]; then
    flags+=(--skip-missing-image)
    shift
fi
if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: fleet-update.sh [--skip-missing-image] IMAGES [REPORT]" >&2
    exit 2
fi
images=$1
report=${2:-fleet-update.json}
ctl=${ADAPTERCTL:-adapterctl}

"$ctl" "${flags[@]}" --dir "$images" >"$report"
status=$?

python3 - "$report" "$status" <<'PY'
import json
import sys

report, status = sys.argv[1], int(sys.argv[2])
try:
    with open(report, encoding="utf-8") as f:
        doc = json.load(f)
except (OSError, ValueError) as error:
    print(f"fleet-update: no document from adapterctl (exit status {status}): {error}", file=sys.stderr)
    sys.exit(status or 1)

for board in doc.get("boards", []):
    name = f"device {board['device']} ({board['serial']})"
    details = board.get("details", {})
    if board.get("not_run"):
        line = "not run (stopped at the first failure)"
    elif "skipped" in board:
        line = f"skipped: {board['skipped']} (firmware {details.get('firmware_on_board', '?')})"
    elif board["exit_status"] == 0:
        line = f"updated {details.get('firmware_on_board', '?')} -> {details.get('firmware_of_image', '?')}"
        if "backup_file" in details:
            line += f", backup {details['backup_file']}"
    else:
        line = f"FAILED with exit status {board['exit_status']}: {board['error']['message']}"
    print(f"fleet-update: {name}: {line}")

summary = doc.get("summary")
if summary:
    print("fleet-update: {boards} boards: {succeeded} updated, {skipped} skipped, {failed} failed, "
          "{not_run} not run".format(**summary))
if status != 0:
    message = doc.get("error", {}).get("message", "see " + report)
    print(f"fleet-update: adapterctl exited with {status}: {message}", file=sys.stderr)
sys.exit(status)
PY
