# Shared by the mod tool's command scripts (sourced): the usage text the tool
# prints for --help (and the line of one command after its usage error), the check of one expected result, and the end
# of a script with its exit status.

usage="usage: tovik_mod_tool export-textures|export-files [--iso <file>] --out <mod folder> [--match <text>] [--by-hash] <disc path>...
       tovik_mod_tool export-model [--iso <file>] --out <mod folder> [--skeleton <SKEL>] <character .SKL | part .SKM[=<.TDX>] | level .WXM | .HOG | gun archive [/<X>.HOG]> [--match <text>]...
       tovik_mod_tool members [--iso <file>] <disc path>
       tovik_mod_tool list|conflicts [--mods <folder>] [--settings <file>] [--strict]
       tovik_mod_tool enable|disable [--mods <folder>] [--settings <file>] <mod folder name>...
       tovik_mod_tool volume [--mods <folder>] [--settings <file>] <mod folder> <percent>
       tovik_mod_tool move [--mods <folder>] [--settings <file>] <mod folder> up|down
       tovik_mod_tool declare <mod folder>...
       tovik_mod_tool check-models [--iso <file>] [--mods <folder>] [--settings <file>] [--skeleton <SKEL>] [--match <text>]
       tovik_mod_tool export-sounds [--iso <file>] --out <mod folder> [--match <text>] <disc path>...
       tovik_mod_tool check-sounds [--iso <file>] [--mods <folder>] [--settings <file>] [--match <text>]
       tovik_mod_tool decode-audio --out <folder> <.wav | .ogg>...
       tovik_mod_tool report [--mods <folder>] [--settings <file>]
       tovik_mod_tool validate [--iso <file>] [--mods <folder>] [--settings <file>] [--match <text>] [--skeleton <SKEL>] [--strict] [<mod folder name>...]
       tovik_mod_tool pack [--iso <file>] [--out <file.zip>] [--platform pc|tesk] [--max-size <px>] <mod folder>..."

# usage_of COMMAND: the usage line the tool prints after a usage error of
# that command (the line naming it, as "list|conflicts" names list).
usage_of() {
  local line
  while IFS= read -r line; do
    line="${line#usage: }"
    line="${line#"${line%%[! ]*}"}"
    local names="${line#tovik_mod_tool }"
    names="|${names%% *}|"
    if [[ "$names" == *"|$1|"* ]]; then
      echo "usage: $line"
      return
    fi
  done <<<"$usage"
}

failures=0
check() {  # what expected actual
  if [[ "$2" == "$3" ]]; then
    echo "ok: $1"
  else
    echo "FAIL: $1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/    /'
    # What the last run of the tool said on standard error, which a failed
    # start (under Wine, say) leaves as the only clue.
    [[ -n "${err:-}" ]] && printf '%s\n' "$err" | sed 's/^/    stderr: /'
    failures=$((failures + 1))
  fi
}

# finish: the script's last words and exit status.
finish() {
  if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "every check held"
}

# shown FILE FOLDER: the file's text as the checks compare it: the Windows
# console's carriage returns dropped, its "\" separators shown as "/" and
# FOLDER (Z:/... under Wine) as @ROOT@.
shown() {
  tr -d '\r' <"$1" | tr '\\' '/' | sed -e "s|Z:$2|@ROOT@|g" -e "s|$2|@ROOT@|g"
}

# run_tool_in FOLDER ARGS...: runs the tool ("${tool[@]}") in FOLDER with its
# output in $work; sets out, err and status.
run_tool_in() {
  local folder="$1"
  shift
  status=0
  (cd "$folder" && "${tool[@]}" "$@" >"$work/stdout" 2>"$work/stderr") || status=$?
  out="$(shown "$work/stdout" "$folder")"
  err="$(shown "$work/stderr" "$folder")"
}

# file PATH LINES...: writes the lines, each ended by a line feed.
file() {
  mkdir -p "$(dirname "$1")"
  local path="$1"
  shift
  printf '%s\n' "$@" >"$path"
}
