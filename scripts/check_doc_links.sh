#!/usr/bin/env bash
# Fails when a relative link of README.md or docs/*.md names a file that does
# not exist, or a heading that its Markdown file does not have, so a renamed
# or moved document fails the run instead of leaving dead links behind.
#
#   scripts/check_doc_links.sh [repository-folder]
#
# Inline links [text](target) and reference definitions [name]: target are
# read outside fenced code blocks and code spans; targets with a scheme
# (https:, mailto:) are not ours to check. A heading's anchor is made as the
# code host makes it: lower case, punctuation other than "-" and "_" dropped,
# spaces turned into "-".
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

shopt -s nullglob
documents=(README.md docs/*.md)

# One line per link: document, line number, target.
list_links() {
  awk '
    FNR == 1 { fenced = 0 }
    /^[[:space:]]*```/ { fenced = !fenced; next }
    fenced { next }
    {
      line = $0
      gsub(/`[^`]*`/, "", line)
      if (match(line, /^[[:space:]]*\[[^]]+\]:[[:space:]]*[^[:space:]]+/)) {
        target = substr(line, RSTART, RLENGTH)
        sub(/^[^]]*\]:[[:space:]]*/, "", target)
        printf "%s\t%d\t%s\n", FILENAME, FNR, target
        next
      }
      while (match(line, /\]\([^)[:space:]]+\)/)) {
        target = substr(line, RSTART + 2, RLENGTH - 3)
        printf "%s\t%d\t%s\n", FILENAME, FNR, target
        line = substr(line, RSTART + RLENGTH)
      }
    }
  ' "$@"
}

# The anchors of a Markdown file's headings, one a line.
list_anchors() {
  awk '
    /^[[:space:]]*```/ { fenced = !fenced; next }
    fenced { next }
    /^#+[[:space:]]/ {
      heading = $0
      sub(/^#+[[:space:]]+/, "", heading)
      sub(/[[:space:]]+#*[[:space:]]*$/, "", heading)
      heading = tolower(heading)
      gsub(/[^a-z0-9 _-]/, "", heading)
      gsub(/ /, "-", heading)
      print heading
    }
  ' "$1"
}

failed=0
while IFS=$'\t' read -r document line target; do
  case "$target" in
    *://* | mailto:*) continue ;;
  esac
  path=${target%%#*}
  anchor=
  [[ $target == *#* ]] && anchor=${target#*#}
  if [[ -z $path ]]; then
    resolved=$document
  else
    resolved=$(dirname "$document")/$path
    if [[ ! -e $resolved ]]; then
      echo "$document:$line: links to $target, but $path does not exist" >&2
      failed=1
      continue
    fi
  fi
  if [[ -n $anchor && $resolved == *.md ]] && ! list_anchors "$resolved" | grep -qxF -- "$anchor"; then
    echo "$document:$line: links to $target, but $resolved has no heading #$anchor" >&2
    failed=1
  fi
done < <(list_links "${documents[@]}")

if ((failed)); then
  echo "Mend the links above: a document that moved or was renamed must be linked by its new name." >&2
fi
exit "$failed"
