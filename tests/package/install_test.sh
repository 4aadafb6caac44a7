#!/usr/bin/env bash
# `cmake --install` into a prefix leaves the MIME type and the desktop entry's claim on it known
# there, and leaves a DESTDIR staging tree (what CPack packs) free of the databases' caches.
#   install_test.sh BUILD_DIR
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

log=$(cmake --install "$build_dir" --prefix "$work/prefix" 2>&1) || fail "cmake --install failed: $log"
share=$work/prefix/share
grep -qx 'application/x-gens-save-state:\*\.gs0' <(cut -d: -f2- "$share/mime/globs2" 2>/dev/null) ||
  fail "the MIME database under the prefix does not know *.gs0"
grep -qx 'application/x-gens-save-state=org.quenmoor.Quenmoor.desktop;' \
  "$share/applications/mimeinfo.cache" 2>/dev/null ||
  fail "the desktop database under the prefix does not offer quenmoor for the type"

# The prefix the install step sees lies outside DESTDIR; its folders exist, so updates run
# there by mistake would leave their caches behind.
staged_prefix=$work/staged-prefix
mkdir -p "$staged_prefix/share/mime/packages" "$staged_prefix/share/applications"
log=$(DESTDIR=$work/staging cmake --install "$build_dir" --prefix "$staged_prefix" 2>&1) ||
  fail "cmake --install with DESTDIR failed: $log"
share=$work/staging$staged_prefix/share
[[ -f $share/mime/packages/org.quenmoor.Quenmoor.xml ]] || fail "the staged tree lacks the MIME type's source"
caches=$(cd "$share" && ls mime/globs2 mime/mime.cache applications/mimeinfo.cache 2>/dev/null || true)
[[ -z $caches ]] || fail "the staged tree holds database caches: $caches"
[[ -z $(find "$staged_prefix" -type f) ]] || fail "the install step wrote outside DESTDIR: $(find "$staged_prefix" -type f)"
echo "install_test: the databases are updated by a real install and left alone in a staging tree"
