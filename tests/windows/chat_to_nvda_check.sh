#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Orlune.exe reading a chat from the loopback YouTube into a fake NVDA while
# another window has the focus (chat_to_nvda_check.exe), in one Wine prefix.
#   chat_to_nvda_check.sh ORLUNE_EXE CHECK_EXE
# Run it through tests/support/run_gui.sh and tests/windows/wine_session.sh.
set -uo pipefail

orlune=${1:?usage: chat_to_nvda_check.sh ORLUNE_EXE CHECK_EXE}
check=${2:?usage: chat_to_nvda_check.sh ORLUNE_EXE CHECK_EXE}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
: "${WINEPREFIX:?run inside tests/windows/wine_session.sh}"

lines=("first line" "second line" "third line" "fourth line")
items=$WINEPREFIX/items.json
python3 - "$items" "${lines[@]}" <<'PY'
import json, sys
actions = [{"addChatItemAction": {"item": {"liveChatTextMessageRenderer": {
    "message": {"runs": [{"text": text}]}, "authorName": {"simpleText": "@ann"},
    "id": "scripted", "timestampUsec": "1700000000000000",
    "authorExternalChannelId": "UCwin"}}}} for text in sys.argv[2:]]
json.dump(actions, open(sys.argv[1], "w"))
PY
coproc youtube { exec python3 "$root/tests/adapters/youtube/fake_youtube_server.py" --port 0 \
  --scenario live --items "$items" --timeout-ms 1000; }
youtube_pid=$youtube_PID
read -r port_line <&"${youtube[0]}"
port=${port_line#PORT }
stop_all() { kill "$youtube_pid" 2>/dev/null; wait "$youtube_pid" 2>/dev/null; }
trap stop_all EXIT

spoken=()
for line in "${lines[@]}"; do
  spoken+=("@ann: $line")
done
wine "$check" "https://www.youtube.com/watch?v=AbCdEfGhI_-" "${spoken[@]}" &
check_pid=$!
ORLUNE_YOUTUBE_ORIGIN=http://127.0.0.1:$port SDL_AUDIODRIVER=dummy \
  wine "$orlune" >"$WINEPREFIX/orlune.log" 2>&1 &
orlune_pid=$!
wait "$check_pid"
status=$?
for _ in $(seq 1 300); do
  kill -0 "$orlune_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$orlune_pid" 2>/dev/null; then
  echo "FAIL: Orlune.exe did not exit after WM_CLOSE"
  kill "$orlune_pid"
  status=1
fi
if ((status != 0)); then
  echo "Orlune.exe's output:"
  cat "$WINEPREFIX/orlune.log"
fi
exit "$status"
