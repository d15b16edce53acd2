#!/usr/bin/env bash
# The parameter table in README.md is the one description of the parameters; this reads it.
#   parameters.sh text [README]                 the plain-text listing packed as PARAMETERS.txt
#   parameters.sh names effect|source [README]  every parameter name of that module, one a line,
#                                               as the table spells them out ("L Size" is A Size
#                                               to D Size, "Image A..D" Image A to Image D)
#   parameters.sh check effect|source HOST_TOOL MODULE [README]
#                                               fails unless the module lists exactly those names
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8
top=$(cd "$(dirname "$0")/.." && pwd)
what=${1:?usage: parameters.sh text|names|check ...}
case $what in
  text) readme=${2:-$top/README.md}; module=effect ;;
  names) module=${2:?effect or source}; readme=${3:-$top/README.md} ;;
  check)
    module=${2:?effect or source}
    host=${3:?host tool}
    file=${4:?module file}
    readme=${5:-$top/README.md}
    ;;
  *) echo "parameters.sh: unknown command '$what'" >&2; exit 2 ;;
esac

# The table's rows, cells parted by the unit separator (a tab would merge empty cells), backticks
# dropped and minus signs made plain for any text editor.
rows() {
  awk '
    /^\| group \| parameter \| what it does \| default \| range \/ options \|$/ { table = 1; next }
    table && /^\|---/ { next }
    table && !/^\|/ { exit }
    table {
      line = $0; gsub(/`/, "", line); gsub(/−/, "-", line)
      sub(/^\| */, "", line); sub(/ *\|$/, "", line)
      n = split(line, cell, / *\| */)
      if (n != 5) { print "parameters.sh: a row without five cells: " $0 > "/dev/stderr"; exit 1 }
      print cell[1] "\037" cell[2] "\037" cell[3] "\037" cell[4] "\037" cell[5]
      found = 1
    }
    END { if (!found) { print "parameters.sh: no parameter table in the README" > "/dev/stderr"; exit 1 } }
  ' "$readme"
}

# The names of one row's parameter cell: "Scale, Scale X, Scale Y", "L Shift X, L Shift Y" (L is
# A to D), "Image A..D"; "(effect)" marks those only the effect has.
names_of() {  # cell, module
  local cell=$1 item letter
  if [[ $cell == *" (effect)" ]]; then
    [ "$2" = effect ] || return 0
    cell=${cell% (effect)}
  fi
  local items
  IFS=, read -ra items <<<"$cell"
  for item in "${items[@]}"; do
    item=${item# }
    if [[ $item == "L "* ]]; then
      for letter in A B C D; do echo "$letter ${item#L }"; done
    elif [[ $item == *" A..D" ]]; then
      for letter in A B C D; do echo "${item% A..D} $letter"; done
    else
      echo "$item"
    fi
  done
}

table=$(rows)
if [ "$what" = names ]; then
  while IFS=$'\037' read -r _ name _ _ _; do names_of "$name" "$module"; done <<<"$table"
  exit 0
fi
if [ "$what" = check ]; then
  # The module's own list: the parameter lines of `info`, indented by two (options by six).
  listed=$("$host" info "$file" | sed -n 's/^  \[[0-9]*\] "\(.*\)"$/\1/p' | sort)
  described=$("$0" names "$module" "$readme" | sort)
  if [ "$listed" != "$described" ]; then
    echo "parameters: the README's table and $file disagree (< README, > module):" >&2
    diff <(echo "$described") <(echo "$listed") >&2 || true
    exit 1
  fi
  echo "parameters: the README's table names the $(wc -l <<<"$listed") parameters of ${file##*/}" >&2
  exit 0
fi

version=$(sed -n 's/^project(TamzoLogotrain VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
effect_count=$(while IFS=$'\037' read -r _ name _ _ _; do names_of "$name" effect; done <<<"$table" | wc -l)
source_count=$(while IFS=$'\037' read -r _ name _ _ _; do names_of "$name" source; done <<<"$table" | wc -l)
cat <<EOF
Tamzo Logotrain $version: the parameters

The effect (logotrain_fx.dll) has $effect_count parameters, the source (logotrain.dll) $source_count:
"(effect)" marks those only the effect has. In "Source A..D", L is the picture's letter: the
host lists "A Size", "B Size", ... in the groups "Source A" to "Source D".
EOF
# Indented by six, broken between words before column 88 (a long text stays readable in Notepad).
indented() { fold -s -w 82 | sed 's/ *$//; s/^/      /'; }
group=""
while IFS=$'\037' read -r g name does default range; do
  if [ "$g" != "$group" ]; then
    group=$g
    printf '\n%s\n' "$group"
  fi
  printf '\n  %s\n' "$name"
  printf '%s\n' "$does" | indented
  if [ "$range" = event ]; then
    printf '      a button (event)\n'
    continue
  fi
  [ -z "$default" ] || printf '      default: %s\n' "$default"
  case $range in
    "") ;;
    on/off) printf '      on or off\n' ;;
    *..*) printf '      range: %s\n' "$range" ;;
    [a-z]*:*) printf '%s\n' "$range" | indented ;;
    *) printf '      options: %s\n' "$range" ;;
  esac
done <<<"$table"
