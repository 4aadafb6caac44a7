#!/usr/bin/env bash
# The winget and Scoop manifests scripts/package-windows left in BUILD_DIR, with the placeholder
# address; then written again for a given release address, beside copies of the downloads.
#   windows_manifests_test.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[[ $# -eq 1 ]] || { echo "usage: windows_manifests_test.sh BUILD_DIR" >&2; exit 2; }
"$root/scripts/deps" manifests winpackage
build=$(realpath "$1")
check="$root/tests/package/check_windows_manifests.py"
version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' "$root/CMakeLists.txt")
"$check" "$root" "$build" "https://quenmoor.invalid/releases/download/v$version"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy=$work/build
mkdir -p "$copy/generated"
cp "$build/generated/windows-package.nsh" "$copy/generated/"
define() { sed -n "s/^!define $1 \"\(.*\)\"\$/\1/p" "$build/generated/windows-package.nsh"; }
cp "$build/$(define QUENMOOR_ZIP_NAME)" "$build/$(define QUENMOOR_SETUP_NAME)" "$copy/"
url=https://downloads.example.org/quenmoor/$version
QUENMOOR_RELEASE_URL=$url/ "$root/scripts/windows-manifests" "$copy" >/dev/null
"$check" "$root" "$copy" "$url"

# A download changed after its manifest was written is caught.
printf 'x' >>"$copy/$(define QUENMOOR_ZIP_NAME)"
if "$check" "$root" "$copy" "$url" 2>"$work/errors"; then
  echo "manifests: a zip changed after the manifests still matches them" >&2
  exit 1
fi
grep -q 'hash is not' "$work/errors" || { cat "$work/errors" >&2; exit 1; }
