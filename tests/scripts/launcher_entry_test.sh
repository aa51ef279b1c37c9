#!/usr/bin/env bash
# The launcher entry scripts/install-desktop-entry writes, for binaries at awkward paths: the
# Desktop Entry validator accepts it and a launcher (gio, GLib's own) starts exactly that binary.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
for tool in desktop-file-validate gio; do
  command -v "$tool" >/dev/null || { echo "launcher_entry_test: $tool is missing (scripts/install-deps installs it)" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

names=(
  'plain'
  'with space'
  '100% done'
  '%f %u %%'
  'quote " and apostrophe '"'"
  'dollar $HOME and `tick`'
  'back\slash \n'
  'shell ;&|<>*?#~(){}[]!='
  'ünïcödé עברית'
)
failed=0
i=0
for name in "${names[@]}"; do
  i=$((i + 1))
  dir="$work/bin/$name"
  mkdir -p "$dir"
  printf '#!/bin/sh\nprintf "%%s" "$0" > "$QUILLO_LAUNCH_MARK"\n' >"$dir/quillo"
  chmod +x "$dir/quillo"
  data="$work/data$i"
  XDG_DATA_HOME="$data" "$repo/scripts/install-desktop-entry" "$dir/quillo" >/dev/null
  entry="$data/applications/co.vem.corvel.desktop"
  if ! out="$(desktop-file-validate "$entry" 2>&1)" || [ -n "$out" ]; then
    echo "FAIL [$name]: desktop-file-validate: $out" >&2
    grep '^Exec=' "$entry" >&2
    failed=1
    continue
  fi
  mark="$work/mark$i"
  QUILLO_LAUNCH_MARK="$mark" gio launch "$entry" </dev/null >/dev/null 2>&1 || true
  for _ in $(seq 1 200); do [ -s "$mark" ] && break; sleep 0.05; done
  if [ "$(cat "$mark" 2>/dev/null)" != "$dir/quillo" ]; then
    echo "FAIL [$name]: the launcher did not start $dir/quillo (got: $(cat "$mark" 2>/dev/null || echo nothing))" >&2
    grep '^Exec=' "$entry" >&2
    failed=1
  fi
done

# A path no entry can carry is refused, and no entry is left behind.
bad="$work/bin/line"$'\n'"break"
mkdir -p "$bad" && cp "$work/bin/plain/quillo" "$bad/quillo"
if XDG_DATA_HOME="$work/bad" "$repo/scripts/install-desktop-entry" "$bad/quillo" 2>/dev/null; then
  echo "FAIL: a path with a line break was written into an entry" >&2
  failed=1
fi
[ ! -e "$work/bad/applications/co.vem.corvel.desktop" ] || { echo "FAIL: an entry was left for a refused path" >&2; failed=1; }

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "launcher entry: ${#names[@]} paths valid and started"
