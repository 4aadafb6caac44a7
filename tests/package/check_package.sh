#!/usr/bin/env bash
# Checks the Debian package: its files, its dependencies, the validity of its desktop entry,
# metainfo and manual pages, one version throughout, lintian's verdict, and, as root, that apt-get installs it and both programs answer --version.
#   check_package.sh DEB
set -euo pipefail
deb=$(realpath "$1")
fail() { echo "package: $*" >&2; exit 1; }

[[ $(basename "$deb") == quenmoor_1.0.0_amd64.deb ]] || fail "unexpected file name $(basename "$deb")"
# Exactly these files: anything else (a cache of a desktop database, a benchmark program) would
# be a file the package has no business owning.
expected_files="\
./usr/bin/quenmoor
./usr/bin/quenmoor-cli
./usr/share/applications/org.quenmoor.Quenmoor.desktop
./usr/share/doc/quenmoor/changelog.gz
./usr/share/doc/quenmoor/copyright
./usr/share/icons/hicolor/16x16/apps/org.quenmoor.Quenmoor.png
./usr/share/icons/hicolor/32x32/apps/org.quenmoor.Quenmoor.png
./usr/share/icons/hicolor/48x48/apps/org.quenmoor.Quenmoor.png
./usr/share/icons/hicolor/scalable/apps/org.quenmoor.Quenmoor.svg
./usr/share/man/man1/quenmoor-cli.1.gz
./usr/share/man/man1/quenmoor.1.gz
./usr/share/metainfo/org.quenmoor.Quenmoor.metainfo.xml
./usr/share/mime/packages/org.quenmoor.Quenmoor.xml"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[[ $files == "$expected_files" ]] ||
  fail "the files differ from the expected ones:$(diff <(echo "$expected_files") <(echo "$files") | grep '^[<>]')"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6widgets6 libstdc++6 qt6-qpa-plugins; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/org.quenmoor.Quenmoor.desktop" ||
  fail "desktop-file-validate refused the desktop entry"
grep -q '^MimeType=application/x-gens-save-state;$' \
  "$unpacked/usr/share/applications/org.quenmoor.Quenmoor.desktop" || fail "the entry claims no MIME type"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/org.quenmoor.Quenmoor.metainfo.xml" ||
  fail "appstreamcli refused the metainfo"
for page in quenmoor quenmoor-cli; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$unpacked/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$page.1: $warnings"
done

# One version everywhere, each in the form its place wants.
doc=$unpacked/usr/share/doc/quenmoor
versions=(
  "package version|$(dpkg-deb -f "$deb" Version)|1.0.0"
  "changelog's newest entry|$(zcat "$doc/changelog.gz" | head -1)|quenmoor (1.0.0) unstable; urgency=medium"
  "metainfo release|$(grep -o '<release version="[^"]*"' "$unpacked/usr/share/metainfo/org.quenmoor.Quenmoor.metainfo.xml")|<release version=\"1.0\""
  "quenmoor.1 header|$(zcat "$unpacked/usr/share/man/man1/quenmoor.1.gz" | head -1)|.TH QUENMOOR 1 \"December 2026\" \"Quenmoor 1.00\" \"User Commands\""
  "quenmoor-cli.1 header|$(zcat "$unpacked/usr/share/man/man1/quenmoor-cli.1.gz" | head -1)|.TH QUENMOOR-CLI 1 \"December 2026\" \"Quenmoor 1.00\" \"User Commands\""
)
for entry in "${versions[@]}"; do
  IFS='|' read -r what got want <<<"$entry"
  [[ $got == "$want" ]] || fail "$what: '$got', expected '$want'"
done
head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"

# Debian's own checker: no error and no warning (notes for information are shown, not failed).
report=$(lintian --display-info --fail-on none "$deb" 2>&1) || fail "lintian could not run: $report"
report=$(grep -v '^running with root privileges' <<<"$report" || true)
[[ -z $report ]] || echo "$report"
! grep -q '^[EW]: ' <<<"$report" || fail "lintian reports errors or warnings"

if [[ $(id -u) -ne 0 ]]; then
  echo "package: contents checked; not root, so the install was not tried"
  exit 0
fi
was_installed=false
dpkg-query -W -f='${Status}' quenmoor 2>/dev/null | grep -q 'install ok installed' && was_installed=true
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq "$deb" >/dev/null || fail "apt-get could not install it"
[[ $(/usr/bin/quenmoor --version) == "Quenmoor 1.00" ]] || fail "quenmoor --version: $(/usr/bin/quenmoor --version)"
[[ $(/usr/bin/quenmoor-cli --version) == "quenmoor-cli 1.00" ]] || fail "quenmoor-cli --version"
grep -q 'application/x-gens-save-state:\*\.gs0' /usr/share/mime/globs2 || fail "the MIME type was not registered"
$was_installed || DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 remove -y -qq quenmoor >/dev/null
echo "package: contents, validators and the install all passed"
