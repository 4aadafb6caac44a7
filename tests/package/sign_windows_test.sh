#!/usr/bin/env bash
# Signing the Windows downloads, with a throwaway code-signing certificate made here: both
# programs in the zip, the installer, and the uninstaller the installer writes (installed under
# wine to get it) verify; an unsigned program and a signed one changed by one byte are refused;
# the PEM pair signs to the same bytes as the PKCS#12 file, a while later (the signing time is
# the commit's); half a certificate fails the packaging instead of leaving it unsigned, and so
# does a certificate unfit for signing (expired, not yet valid, not for code signing, not the
# key's, from an issuer nobody trusts), naming the problem and leaving no download behind.
#   sign_windows_test.sh BUILD_DIR      (a built 64-bit Windows build, as scripts/test leaves it)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[[ $# -eq 1 ]] || { echo "usage: sign_windows_test.sh BUILD_DIR" >&2; exit 2; }
fail() { echo "signing: $*" >&2; exit 1; }

# Wine makes its prefix properly only with a display: run again on one of our own.
if [[ -z ${QUENMOOR_SIGN_DISPLAY:-} ]]; then
  QUENMOOR_SIGN_DISPLAY=1 exec "$root/scripts/with-xvfb" "$0" "$@"
fi
"$root/scripts/deps" winsign winpackage
build=$(realpath "$1")
work=$(mktemp -d)
export WINEPREFIX=$work/prefix
cleanup() {
  "$root/scripts/wine-prefix" --end "$WINEPREFIX"
  rm -rf "$work"
}
trap cleanup EXIT
unset QUENMOOR_SIGN_PKCS12 QUENMOOR_SIGN_CERT QUENMOOR_SIGN_KEY QUENMOOR_SIGN_PASSWORD

# A certificate for code signing only, valid from now on, and the same as a password-protected
# PKCS#12 file.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Quenmoor throwaway test signer" -addext "extendedKeyUsage=codeSigning" \
  -addext "keyUsage=critical,digitalSignature" 2>/dev/null || fail "openssl could not make a certificate"
openssl pkcs12 -export -in "$work/cert.pem" -inkey "$work/key.pem" -out "$work/cert.p12" \
  -passout "pass:a pass phrase" || fail "openssl could not make the PKCS#12 file"

# A build folder of its own for each packaging, with the build's programs and names.
packaged() { # NAME -> a folder holding what scripts/package-windows needs
  local folder=$work/$1/build
  mkdir -p "$folder/generated"
  cp "$build/generated/windows-package.nsh" "$folder/generated/"
  cp "$build/Quenmoor.exe" "$build/quenmoor-cli.exe" "$folder/"
  echo "$folder"
}
define() { sed -n "s/^!define $1 \"\(.*\)\"\$/\1/p" "$build/generated/windows-package.nsh"; }
zip_name=$(define QUENMOOR_ZIP_NAME)
setup_name=$(define QUENMOOR_SETUP_NAME)
unzipped=${zip_name%.zip} # the one folder the zip holds
verify() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1; }

# --- no certificate: unsigned, and said so -------------------------------------------------
plain=$(packaged plain)
said=$("$root/scripts/package-windows" "$plain" 2>&1) || { echo "$said" >&2; fail "unsigned packaging failed"; }
grep -q 'no certificate given' <<<"$said" || fail "an unsigned packaging does not say so: $said"
unzip -q "$plain/$zip_name" -d "$work/plain-zip"

# --- a PKCS#12 file and its password ---------------------------------------------------------
p12=$(packaged p12)
QUENMOOR_SIGN_PKCS12=$work/cert.p12 QUENMOOR_SIGN_PASSWORD="a pass phrase" \
  "$root/scripts/package-windows" "$p12" >"$work/p12.log" 2>&1 || { cat "$work/p12.log" >&2; fail "signed packaging failed"; }
! grep -q 'no certificate given' "$work/p12.log" || fail "a signed packaging says it is unsigned"
! grep -qF 'a pass phrase' "$work/p12.log" || fail "the password shows in the output"
unzip -q "$p12/$zip_name" -d "$work/p12-zip"
for file in "$work/p12-zip/$unzipped/Quenmoor.exe" "$work/p12-zip/$unzipped/quenmoor-cli.exe" "$p12/$setup_name"; do
  verify "$file" || { cat "$work/verify.log" >&2; fail "osslsigncode refuses the signed $(basename "$file")"; }
  grep -q 'Subject: /CN=Quenmoor throwaway test signer' "$work/verify.log" ||
    fail "$(basename "$file") is not signed by the test certificate"
done
(cd "$p12" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match the signed downloads"

# What is refused: the unsigned program, and a signed one with one byte changed.
! verify "$work/plain-zip/$unzipped/Quenmoor.exe" || fail "osslsigncode accepts an unsigned Quenmoor.exe"
! verify "$plain/$setup_name" || fail "osslsigncode accepts an unsigned installer"
altered=$work/altered.exe
cp "$work/p12-zip/$unzipped/quenmoor-cli.exe" "$altered"
offset=4096 # inside the code, after the headers
byte=$(od -An -tu1 -j $offset -N1 "$altered" | tr -d ' ')
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$altered" bs=1 seek=$offset conv=notrunc status=none
cmp -s "$altered" "$work/p12-zip/$unzipped/quenmoor-cli.exe" && fail "the byte was not changed"
! verify "$altered" || fail "osslsigncode accepts a signed program changed after signing"
# Refused for its changed bytes: the signature itself is still found.
! grep -q 'No signature found' "$work/verify.log" || fail "the altered program lost its signature instead"

# --- PEM certificate and key, a few seconds later: the very same bytes -----------------------
sleep 1
pem=$(packaged pem)
QUENMOOR_SIGN_CERT=$work/cert.pem QUENMOOR_SIGN_KEY=$work/key.pem \
  "$root/scripts/package-windows" "$pem" >"$work/pem.log" 2>&1 || { cat "$work/pem.log" >&2; fail "PEM signing failed"; }
cmp -s "$pem/SHA256SUMS" "$p12/SHA256SUMS" ||
  fail "two signings of one build differ:$(diff "$p12/SHA256SUMS" "$pem/SHA256SUMS")"

# --- half a certificate fails, and leaves no download behind, not even an earlier one -------
half=$(packaged half)
"$root/scripts/package-windows" "$half" >/dev/null 2>&1 || fail "unsigned packaging failed"
for variable in QUENMOOR_SIGN_CERT QUENMOOR_SIGN_KEY; do
  if out=$(env "$variable=$work/cert.pem" "$root/scripts/package-windows" "$half" 2>&1); then
    fail "packaging with only $variable succeeded: $out"
  fi
  grep -q "without" <<<"$out" || fail "only $variable: the error does not say what is missing: $out"
  for left in "$zip_name" "$setup_name" SHA256SUMS manifests; do
    [[ ! -e $half/$left ]] || fail "only $variable: $left was left from before"
  done
done
if out=$(QUENMOOR_SIGN_PKCS12=$work/missing.p12 "$root/scripts/package-windows" "$half" 2>&1); then
  fail "packaging with a missing PKCS#12 file succeeded"
fi
grep -qF "missing.p12" <<<"$out" || fail "a missing PKCS#12 file is not named: $out"
if out=$(QUENMOOR_SIGN_PKCS12=$work/cert.p12 QUENMOOR_SIGN_PASSWORD=wrong "$root/scripts/package-windows" "$half" 2>&1); then
  fail "packaging with a wrong password succeeded"
fi

# --- a certificate unfit for signing stops the packaging, naming the problem ------------------
# Each throwaway certificate below is made by a small CA setup of openssl's, which alone can set
# any validity dates.
unfit=$work/unfit
mkdir -p "$unfit"
cat >"$unfit/ca.cnf" <<'EOF_CNF'
[ca]
default_ca = throwaway
[throwaway]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
EOF_CNF
touch "$unfit/index.txt"
echo 01 >"$unfit/serial"
when() { date -u -d "$1" +%Y%m%d%H%M%SZ; }
certificate() { # NAME FROM UNTIL EXTENSIONS [ISSUER]: NAME.pem and NAME.key, issued by ISSUER or itself
  local name=$1 from=$2 until=$3 extensions=$4 issuer=${5:-}
  local signer=(-selfsign -keyfile "$name.key")
  [[ -z $issuer ]] || signer=(-cert "$issuer.pem" -keyfile "$issuer.key")
  (cd "$unfit" &&
    openssl req -new -newkey rsa:2048 -nodes -keyout "$name.key" -out "$name.csr" -subj "/CN=Throwaway $name" &&
    printf '%b\n' "$extensions" >"$name.ext" &&
    openssl ca -batch -config ca.cnf "${signer[@]}" -in "$name.csr" -out "$name.pem" -notext \
      -startdate "$(when "$from")" -enddate "$(when "$until")" -extfile "$name.ext") >/dev/null 2>&1 ||
    fail "openssl could not make the certificate $name"
}
signing='keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning'
certificate expired '-40 days' '-10 days' "$signing"
certificate future '+10 days' '+40 days' "$signing"
certificate web '-1 day' '+2 days' 'keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth'
certificate no-usage '-1 day' '+2 days' 'keyUsage=critical,keyEncipherment\nextendedKeyUsage=codeSigning'
certificate unknown-ca '-1 day' '+2 days' 'basicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign'
certificate issued '-1 day' '+2 days' "$signing" unknown-ca
# CERT|KEY|what the message says: the key of another certificate, and a certificate whose issuer
# nobody trusts (fine by itself, found out only by verifying what it signed).
cases=(
  "expired|expired|expired on"
  "future|future|is not valid before"
  "web|web|is not for code signing"
  "no-usage|no-usage|may not make signatures"
  "expired|web|does not belong to the key"
  "issued|issued|does not verify"
)
for case in "${cases[@]}"; do
  IFS='|' read -r certificate key message <<<"$case"
  "$root/scripts/package-windows" "$half" >/dev/null 2>&1 || fail "unsigned packaging failed"
  if out=$(QUENMOOR_SIGN_CERT=$unfit/$certificate.pem QUENMOOR_SIGN_KEY=$unfit/$key.key \
    "$root/scripts/package-windows" "$half" 2>&1); then
    fail "packaging with the certificate $certificate and the key of $key succeeded"
  fi
  grep -qF -- "$message" <<<"$out" ||
    fail "certificate $certificate, key of $key: the error does not say '$message': $out"
  ! grep -q 'signed Quenmoor.exe' <<<"$out" || [[ $certificate == issued ]] ||
    fail "certificate $certificate, key of $key: something was signed first: $out"
  for left in "$zip_name" "$setup_name" SHA256SUMS manifests; do
    [[ ! -e $half/$left ]] || fail "certificate $certificate, key of $key: $left was left behind"
  done
done
# The same issued certificate with its issuer given beside it (a chain, as a CA hands it out) is
# verified against that issuer, and signs.
cat "$unfit/issued.pem" "$unfit/unknown-ca.pem" >"$unfit/chain.pem"
QUENMOOR_SIGN_CERT=$unfit/chain.pem QUENMOOR_SIGN_KEY=$unfit/issued.key \
  "$root/scripts/package-windows" "$half" >"$work/chain.log" 2>&1 ||
  { cat "$work/chain.log" >&2; fail "packaging with a certificate and its issuer failed"; }

# --- the uninstaller the installer writes is signed too --------------------------------------
[[ $(define QUENMOOR_WINDOWS_ARCH) == x64 ]] || { echo "signing: passed (the uninstaller is checked on x64 only)"; exit 0; }
source "$root/scripts/wine-prefix" "$WINEPREFIX" win64 || fail "wine could not create its prefix"
wine "$p12/$setup_name" /S '/D=C:\Signed' </dev/null >/dev/null 2>&1 || fail "the signed installer failed"
uninstaller=$WINEPREFIX/drive_c/Signed/Uninstall.exe
[[ -f $uninstaller ]] || fail "the installer wrote no Uninstall.exe"
verify "$uninstaller" || { cat "$work/verify.log" >&2; fail "osslsigncode refuses the installed uninstaller"; }
echo "signing: programs, installer and uninstaller signed and verified; unsigned and altered ones refused"
