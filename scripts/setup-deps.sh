#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Each area lists
# its own packages in scripts/packages/<area>.txt (one a line, # for comments);
# only the packages that are missing are installed, so a second run is quick.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

mapfile -t wanted < <(cat "$here"/packages/*.txt | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)
missing=()
for pkg in "${wanted[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
if ((${#missing[@]} == 0)); then
  echo "setup-deps: all ${#wanted[@]} packages present"
else
  echo "setup-deps: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi
# Test tools from the npm registry, at pinned versions, in the user's cache
# (TOVIK_NPM_TOOLS moves it), where the tests look for them: the Khronos
# glTF validator judges every model the mod tool exports.
npm_tools="${TOVIK_NPM_TOOLS:-$HOME/.cache/tovik/npm-tools}"
while read -r tool; do
  [[ -n "$tool" ]] || continue
  name="${tool%@*}"
  [[ -f "$npm_tools/node_modules/$name/package.json" ]] && continue
  if ! command -v npm >/dev/null 2>&1; then
    echo "setup-deps: npm is missing, so $tool is not installed and its tests fail" >&2
    continue
  fi
  echo "setup-deps: installing $tool from the npm registry into $npm_tools"
  mkdir -p "$npm_tools"
  npm install --prefix "$npm_tools" --no-audit --no-fund --silent "$tool" ||
    echo "setup-deps: $tool could not be installed; its tests fail" >&2
done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here"/packages/npm.list | grep -v '^$')
