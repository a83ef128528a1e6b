#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compile-checks every Windows-only source file (*_win.cpp) with the mingw-w64
# cross compiler. Those files cannot run here, but they must stay valid C++
# against the Windows headers and the core's own headers.
set -uo pipefail

root=${1:?usage: check_windows_sources.sh SOURCE_DIR}
compiler=x86_64-w64-mingw32-g++-posix
if ! command -v "$compiler" >/dev/null; then
  echo "check_windows_sources: $compiler is not installed" >&2
  exit 1
fi

mapfile -t files < <(cd "$root" && git ls-files -co --exclude-standard -- 'src/*_win.cpp' 2>/dev/null ||
  find src -name '*_win.cpp')
if ((${#files[@]} == 0)); then
  echo "check_windows_sources: no Windows-only files yet"
  exit 0
fi

# The headers widl makes from the project's IDL files (NVDA's controller).
generated=$(mktemp -d)
trap 'rm -rf "$generated"' EXIT
widl=x86_64-w64-mingw32-widl
while IFS= read -r idl; do
  if ! command -v "$widl" >/dev/null; then
    echo "check_windows_sources: $widl is not installed (mingw-w64-tools)" >&2
    exit 1
  fi
  (cd "$generated" && "$widl" -h -H "$(basename "$idl" .idl).h" "$root/$idl") || exit 1
done < <(cd "$root" && git ls-files -co --exclude-standard -- 'src/*.idl' 2>/dev/null)

status=0
for file in "${files[@]}"; do
  if "$compiler" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -DUNICODE -D_UNICODE \
      -I "$root/src" -I "$generated" "$root/$file"; then
    echo "ok: $file"
  else
    echo "FAILED: $file"
    status=1
  fi
done
exit "$status"
