#!/usr/bin/env bash
# Fails when an include of src/ or tools/ goes to a higher layer than the
# file that holds it. The layers come from cmake/layers.txt (the longest
# listed path that holds a file gives its layer); an include that must go up
# is listed, with its reason, in cmake/layer_allowances.txt.
#
#   scripts/check_layers.sh [repository-folder]
#
# Every spelling the compiler accepts is read: a quoted include written from
# src/ ("render/font.h"), one naming a file beside its includer, one written
# relative to the includer ("../font.h", taken apart before its layer is
# looked up) and one in angle brackets whose first folder is a folder of src/
# (<render/font.h>); angle brackets naming anything else are the system's.
# Runs in well under a second.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

layers=cmake/layers.txt
allowances=cmake/layer_allowances.txt
for f in "$layers" "$allowances"; do
  [[ -f $f ]] || { echo "check_layers: $f is missing" >&2; exit 2; }
done

# The folders of src/, which angle-bracket includes may name.
src_folders=$(cd src && for d in */; do printf '%s ' "${d%/}"; done)

# One line per include: file:line:text. Headers and sources alike.
grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' --include='*.inl' \
     '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' src tools |
awk -v layers="$layers" -v allowances="$allowances" -v src_folders="$src_folders" '
function trim(s) { sub(/^[[:space:]]+/, "", s); sub(/[[:space:]]+$/, "", s); return s }

# The path with its "." and ".." steps taken out; empty when a ".." climbs
# above the repository folder.
function normalise(path,    n, part, i, out, depth, kept) {
  n = split(path, part, "/")
  depth = 0
  for (i = 1; i <= n; ++i) {
    if (part[i] == "" || part[i] == ".") continue
    if (part[i] == "..") {
      if (depth == 0) return ""
      --depth
      continue
    }
    kept[++depth] = part[i]
  }
  out = ""
  for (i = 1; i <= depth; ++i) out = out (i > 1 ? "/" : "") kept[i]
  return out
}

function relative_spelling(header) { return header ~ /(^|\/)\.\.?(\/|$)/ }

# The entry of the table that holds a path: the path itself, else its
# nearest listed folder. Empty when none does.
function entry_of(path,    p) {
  p = path
  while (p != "") {
    if (p in layer) return p
    if (p !~ /\//) return ""
    sub(/\/[^\/]*$/, "", p)
  }
  return ""
}

# An allowance names a file, a folder ending in "/" for every file below it,
# or a name ending in "*" for every path that begins with the rest.
function covers(pattern, path) {
  if (pattern ~ /\*$/) return substr(path, 1, length(pattern) - 1) == substr(pattern, 1, length(pattern) - 1)
  if (pattern ~ /\/$/) return substr(path, 1, length(pattern)) == pattern
  return pattern == path
}

function exists(path,    line, r) {
  r = (getline line < path)
  if (r >= 0) { close(path); return 1 }
  return 0
}

BEGIN {
  failed = 0
  while ((getline line < layers) > 0) {
    ++layers_line
    sub(/#.*/, "", line)
    if (trim(line) == "") continue
    n = split(line, f, /[[:space:]]+/)
    path = f[1]; sub(/\/$/, "", path)
    if (f[1] == "") { path = f[2]; number = f[3]; first = 4 } else { number = f[2]; first = 3 }
    if (number !~ /^[0-9]+$/) {
      printf "%s:%d: the layer of %s is not a number\n", layers, layers_line, path
      failed = 1; continue
    }
    name = ""
    for (i = first; i <= n; ++i) name = name (name == "" ? "" : " ") f[i]
    layer[path] = number + 0
    layer_name[path] = name
  }
  close(layers)

  while ((getline line < allowances) > 0) {
    ++allow_line
    if (line ~ /^[[:space:]]*(#|$)/) continue
    n = split(trim(line), f, /[[:space:]]+/)
    if (n < 3) {
      printf "%s:%d: an allowance needs the including file, the included header and a reason\n", allowances, allow_line
      failed = 1; continue
    }
    ++allowed
    allow_from[allowed] = f[1]
    allow_to[allowed] = f[2]
    allow_at[allowed] = allow_line
    used[allowed] = 0
  }
  close(allowances)
}

{
  # file:line:#include "header" or <header>
  file = $0; sub(/:.*/, "", file)
  rest = substr($0, length(file) + 2)
  at = rest; sub(/:.*/, "", at)
  text = substr(rest, length(at) + 2)
  sub(/^[^"<]*/, "", text)
  angle = substr(text, 1, 1) == "<"
  header = substr(text, 2)
  if (angle) sub(/>.*/, "", header); else sub(/".*/, "", header)
  spelled = angle ? "<" header ">" : "\"" header "\""

  if (angle) {
    # Only a folder of src/ makes the include ours.
    top = header; sub(/\/.*/, "", top)
    if (header !~ /\// || index(" " src_folders, " " top " ") == 0) next
  }

  from = entry_of(file)
  if (from == "") {
    if (!(file in unplaced)) {
      printf "%s: no layer for this file; give its folder a line in %s\n", file, layers
      unplaced[file] = 1
    }
    failed = 1; next
  }

  dir = file; sub(/\/[^\/]*$/, "", dir)
  if (angle) {
    target = normalise("src/" header)
  } else if (relative_spelling(header)) {
    # The compiler looks beside the includer first, then in src/.
    target = normalise(dir "/" header)
    if (target == "" || !exists(target)) target = normalise("src/" header)
  } else {
    target = (exists(dir "/" header) ? dir "/" header : "src/" header)
  }
  if (target == "" || (relative_spelling(header) && !exists(target))) {
    printf "%s:%s: includes %s, which names no file of the tree; write the path from src/\n", file, at, spelled
    failed = 1; next
  }
  to = entry_of(target)
  if (to == "") {
    printf "%s:%s: includes %s, which lies in no layer of %s\n", file, at, spelled, layers
    failed = 1; next
  }
  if (layer[to] <= layer[from]) next

  shown = substr(target, 1, 4) == "src/" ? substr(target, 5) : target
  for (i = 1; i <= allowed; ++i)
    if (covers(allow_from[i], file) && covers(allow_to[i], shown)) { used[i] = 1; next }

  printf "%s:%s: includes %s (%s) of layer %d (%s, %s) from layer %d (%s, %s)\n", \
         file, at, spelled, shown, layer[to], to, layer_name[to], layer[from], from, layer_name[from]
  ++upward
  failed = 1
}

END {
  for (i = 1; i <= allowed; ++i)
    if (!used[i])
      printf "%s:%d: note: this allowance matches no upward include any more (%s -> %s)\n", \
             allowances, allow_at[i], allow_from[i], allow_to[i]
  if (upward)
    printf "%d include(s) go to a higher layer: include a lower layer instead (a registration or a start-up entry lets the lower layer call up), or list the include in %s with its reason.\n", \
           upward, allowances
  exit failed
}
'
