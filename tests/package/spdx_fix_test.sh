#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/spdx.sh on a small checkout of its own: --check names exactly the
# files without the line, --fix puts it first (second after a "#!" line) in
# the comment form of each kind of file, keeps modes and the rest of each file
# (a missing last line end is added), and a second --fix changes nothing.
set -euo pipefail

spdx=${1:?usage: spdx_fix_test.sh SPDX_SH}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

cd "$dir"
git init -q .
mkdir -p src/a cmake
printf '#include <x>\nint f();\n' >src/a/f.h
printf '// SPDX-License-Identifier: MIT\nint g() { return 1; }\n' >src/a/done.cpp
printf '#!/usr/bin/env bash\necho hi\n' >run.sh
chmod 755 run.sh
printf '#!/usr/bin/python3\n"""Doc."""\n' >tool.py
chmod 750 tool.py
printf 'add_library(x x.cpp)\n' >src/a/CMakeLists.txt
printf 'set(X 1)' >cmake/NoNewline.cmake
printf 'leak:x\n' >lsan.supp
: >empty.cpp
printf 'not a source\n' >notes.txt
printf 'built\n' >ignored.h
echo ignored.h >.gitignore
git add -A

listed=$("$spdx" --check "$dir" 2>/dev/null) && fail "--check passed with files lacking the line"
expected=$(printf '%s\n' cmake/NoNewline.cmake empty.cpp lsan.supp run.sh src/a/CMakeLists.txt src/a/f.h tool.py)
[[ $(sort <<<"$listed") == "$expected" ]] || fail "--check listed: $listed"

git -c user.name=test -c user.email=test@orlune.org commit -qm before
"$spdx" --fix "$dir" >/dev/null
"$spdx" --check "$dir" >/dev/null || fail "--check fails after --fix"
check() { # FILE EXPECTED_CONTENT
  [[ $(cat "$1"; echo .) == "$2." ]] || fail "$1 is now: $(cat "$1")"
}
check src/a/f.h $'// SPDX-License-Identifier: MIT\n#include <x>\nint f();\n'
check src/a/done.cpp $'// SPDX-License-Identifier: MIT\nint g() { return 1; }\n'
check run.sh $'#!/usr/bin/env bash\n# SPDX-License-Identifier: MIT\necho hi\n'
check tool.py $'#!/usr/bin/python3\n# SPDX-License-Identifier: MIT\n"""Doc."""\n'
check src/a/CMakeLists.txt $'# SPDX-License-Identifier: MIT\nadd_library(x x.cpp)\n'
check cmake/NoNewline.cmake $'# SPDX-License-Identifier: MIT\nset(X 1)\n'
check lsan.supp $'# SPDX-License-Identifier: MIT\nleak:x\n'
check empty.cpp $'// SPDX-License-Identifier: MIT\n'
check notes.txt $'not a source\n'
check ignored.h $'built\n'
[[ $(stat -c %a run.sh) == 755 && $(stat -c %a tool.py) == 750 ]] || fail "modes changed"

git add -A
git -c user.name=test -c user.email=test@orlune.org commit -qm after
[[ -z $("$spdx" --fix "$dir") ]] || fail "a second --fix changed files"
[[ -z $(git status --porcelain) ]] || fail "a second --fix changed: $(git status --porcelain)"
echo "ok: spdx.sh --check and --fix"
