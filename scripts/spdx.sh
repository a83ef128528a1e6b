#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file of Orlune names its licence in its first line (after a
# "#!" line where there is one), as an SPDX identifier:
#   // SPDX-License-Identifier: MIT     C and C++ sources and headers, .rc files
#   # SPDX-License-Identifier: MIT      CMake, shell, Python, sanitizer lists
#   scripts/spdx.sh --check [DIR]   lists the files without the line; exit 1 if any
#   scripts/spdx.sh --fix [DIR]     inserts the line where it is missing
# --fix changes nothing in a file that has the line, and keeps each file's
# mode. Files are those git knows of or would add (tracked, or new and not
# ignored) in the checkout DIR, by default the one this script is in.
set -euo pipefail

mode=${1:-}
[[ $mode == --check || $mode == --fix ]] || { echo "usage: spdx.sh --check | --fix [DIR]" >&2; exit 2; }
root=$(cd "${2:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)
licence=MIT

# The comment that starts the line for FILE, or nothing for a file not checked.
comment_for() {
  case $1 in
    *.cpp | *.cc | *.c | *.h | *.hpp | *.rc | *.rc.in) echo "//" ;;
    */CMakeLists.txt | CMakeLists.txt | *.cmake | *.sh | *.py | *.supp) echo "#" ;;
  esac
}

# The line that should hold the identifier: the first, or the second after "#!".
has_identifier() { # FILE COMMENT
  awk -v c="$2" 'NR == 1 && /^#!/ {next}
    {found = index($0, c " SPDX-License-Identifier: ") == 1; exit}
    END {exit !found}' "$1"
}

missing=0
while IFS= read -r -d '' file; do
  comment=$(comment_for "$file")
  [[ -n $comment && -f $root/$file && ! -L $root/$file ]] || continue
  has_identifier "$root/$file" "$comment" && continue
  if [[ $mode == --check ]]; then
    echo "$file"
    missing=$((missing + 1))
    continue
  fi
  line="$comment SPDX-License-Identifier: $licence"
  new=$(mktemp)
  awk -v line="$line" 'NR == 1 && /^#!/ {print; print line; next}
    NR == 1 {print line} {print}
    END {if (NR == 0) print line}' "$root/$file" >"$new"
  # Written over the old file, not moved into place: mode and links stay.
  cat "$new" >"$root/$file"
  rm -f "$new"
  echo "spdx: $file"
done < <(git -C "$root" ls-files -z --cached --others --exclude-standard)

if [[ $mode == --check ]] && ((missing > 0)); then
  echo "spdx: the files above lack an SPDX-License-Identifier line (scripts/spdx.sh --fix adds it)" >&2
  exit 1
fi
exit 0
