#!/usr/bin/env bash
# scripts/deps against stand-ins for dpkg-query, apt-get and sudo placed first on PATH: which
# packages it counts as present, and what it asks apt-get to do.
set -euo pipefail
deps=$(cd "$(dirname "$0")/../.." && pwd)/scripts/deps
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# Answers from $STUB_STATUS, one "PACKAGE STATE VERSION" line per package dpkg knows, where
# STATE is the two letters of ${db:Status-Abbrev}; ${Status} is spelled out from them.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
format='${Package} ${Version}\n' package=
for argument; do
  case $argument in
    -f=* | --showformat=*) format=${argument#*=} ;;
    -*) ;;
    *) package=$argument ;;
  esac
done
read -r name state version < <(grep "^$package " "$STUB_STATUS") ||
  { echo "dpkg-query: no packages found matching $package" >&2; exit 1; }
declare -A spelled=([ii]="install ok installed" [it]="install ok triggers-pending"
  [iW]="install ok triggers-awaited" [iF]="install ok half-configured"
  [iU]="install ok unpacked" [rc]="deinstall ok config-files")
format=${format//'${Package}'/$name}
format=${format//'${db:Status-Abbrev}'/"$state "}
format=${format//'${Status}'/${spelled[$state]}}
format=${format//'${Version}'/$version}
printf '%b' "$format"
STUB
# Logs each call; `update` finds the lists locked as many times as $STUB_LOCKED_UPDATES says.
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $*" >>"$STUB_LOG"
if [[ " $* " == *" update "* ]]; then
  count=$(cat "$STUB_LOCKS")
  if ((count > 0)); then
    echo $((count - 1)) >"$STUB_LOCKS"
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
    exit 100
  fi
  exit 0
fi
exit "$STUB_INSTALL_STATUS"
STUB
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$work/bin/sudo"
# The machine's architecture is amd64; the foreign ones are listed in $STUB_ARCHES, and adding
# one appends it there and logs the call.
cat >"$work/bin/dpkg" <<'STUB'
#!/usr/bin/env bash
case $1 in
  --print-architecture) echo amd64 ;;
  --print-foreign-architectures) cat "$STUB_ARCHES" ;;
  --add-architecture) echo "dpkg $*" >>"$STUB_LOG"; echo "$2" >>"$STUB_ARCHES" ;;
  *) exit 2 ;;
esac
STUB
chmod +x "$work/bin"/*

# name | groups | states of cmake, ninja-build, g++, pkg-config, libacl1-dev as two letters of
#   ${db:Status-Abbrev} ("-": unknown to dpkg) | locked updates | install status |
#   exit status | packages installed ("-": apt-get not run) | text expected in the output
cases=(
  "all installed|build|ii ii ii ii ii|0|0|0|-|"
  "waiting for triggers while another apt-get runs|build|it iW ii it ii|0|0|0|-|"
  "missing, half-configured, unpacked, only config files|build|- iF iU rc -|0|0|0|cmake ninja-build g++ pkg-config libacl1-dev|installing cmake ninja-build g++ pkg-config libacl1-dev"
  "package lists locked by another apt-get|build|- ii ii ii ii|2|0|0|cmake|waiting for another apt-get"
  "install fails|build|- ii ii ii ii|0|100|1|cmake|could not install cmake"
  "unknown group|nosuchgroup|ii ii ii ii ii|0|0|2|-|unknown group 'nosuchgroup'"
)
packages=(cmake ninja-build g++ pkg-config libacl1-dev)
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name groups states locks install_status want_status want_installed want_text <<<"$entry"
  read -ra state_list <<<"$states"
  : >"$work/status"
  for i in "${!packages[@]}"; do
    [[ ${state_list[i]} == - ]] || echo "${packages[i]} ${state_list[i]} 1.0-1" >>"$work/status"
  done
  : >"$work/log"
  echo "$locks" >"$work/locks"
  status=0
  output=$(PATH="$work/bin:$PATH" STUB_STATUS=$work/status STUB_LOG=$work/log STUB_LOCKS=$work/locks \
    STUB_INSTALL_STATUS=$install_status "$deps" $groups 2>&1) || status=$?

  problems=()
  ((status == want_status)) || problems+=("exit status $status, expected $want_status")
  [[ -z $want_text || $output == *"$want_text"* ]] || problems+=("output lacks '$want_text'")
  if [[ $want_installed == - ]]; then
    [[ ! -s $work/log ]] || problems+=("apt-get was run: $(cat "$work/log")")
  else
    install=$(grep ' install ' "$work/log" || true)
    [[ $install == *" --no-install-recommends $want_installed" ]] ||
      problems+=("installed other packages than '$want_installed': $install")
    # every apt-get call waits for dpkg's lock; the lists' lock is tried again until it is free
    ! grep -v -- '-o DPkg::Lock::Timeout=300' "$work/log" >/dev/null ||
      problems+=("an apt-get call does not wait for the lock: $(cat "$work/log")")
    updates=$(grep -c ' update' "$work/log" || true)
    ((updates == locks + 1)) || problems+=("$updates updates for $locks locked ones")
  fi
  if ((${#problems[@]})); then
    failures=$((failures + 1))
    printf 'deps_test: %s:\n' "$name" >&2
    printf '  %s\n' "${problems[@]}" "output: $output" >&2
  fi
done

# A package of another architecture: that architecture is added once, before the lists are read
# again and the package installed; a second run finds it there and adds nothing.
: >"$work/arches"
for run in first second; do
  : >"$work/log"
  echo 0 >"$work/locks"
  : >"$work/status"
  [[ $run == second ]] && echo "wine32:i386 ii 8.0-1" >"$work/status"
  for i in "${!packages[@]}"; do echo "${packages[i]} ii 1.0-1" >>"$work/status"; done
  status=0
  output=$(PATH="$work/bin:$PATH" STUB_STATUS=$work/status STUB_LOG=$work/log STUB_LOCKS=$work/locks \
    STUB_ARCHES=$work/arches STUB_INSTALL_STATUS=0 QUENMOOR_RUNS_32BIT=yes "$deps" build wine32 2>&1) ||
    status=$?
  if [[ $run == first ]]; then
    want=$'dpkg --add-architecture i386\napt-get -o DPkg::Lock::Timeout=300 update -qq\napt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends wine32:i386'
  else
    want=
  fi
  if ((status != 0)) || [[ $(cat "$work/log") != "$want" ]] || [[ $(cat "$work/arches") != i386 ]]; then
    failures=$((failures + 1))
    printf 'deps_test: wine32, %s run: status %s, calls:\n%s\narchitectures: %s\noutput: %s\n' \
      "$run" "$status" "$(cat "$work/log")" "$(cat "$work/arches")" "$output" >&2
  fi
done

# On a kernel that runs no 32-bit code the 32-bit wine is not installed (it would make Debian's
# `wine` fail for every program), and one line says why; the rest is installed as ever. The
# answer comes from trying the 32-bit loader, here a stand-in failing as such a kernel makes it.
: >"$work/log" >"$work/arches" >"$work/status"
echo 0 >"$work/locks"
cat >"$work/wine32" <<'STUB'
#!/usr/bin/env bash
echo "$0: cannot execute binary file: Exec format error" >&2
exit 126
STUB
chmod +x "$work/wine32"
status=0
output=$(PATH="$work/bin:$PATH" STUB_STATUS=$work/status STUB_LOG=$work/log STUB_LOCKS=$work/locks \
  STUB_ARCHES=$work/arches STUB_INSTALL_STATUS=0 QUENMOOR_WINE32_LOADER=$work/wine32 \
  "$deps" wine32 test 2>&1) || status=$?
want=$'apt-get -o DPkg::Lock::Timeout=300 update -qq\napt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends googletest libgtest-dev'
if ((status != 0)) || [[ $(cat "$work/log") != "$want" || -s $work/arches ]] ||
  [[ $output != *"not installing wine32:i386: this kernel runs no 32-bit x86 programs"*"Exec format error"* ]]; then
  failures=$((failures + 1))
  printf 'deps_test: wine32 on a kernel without 32-bit code: status %s, calls:\n%s\noutput: %s\n' \
    "$status" "$(cat "$work/log")" "$output" >&2
fi

((failures == 0)) || exit 1
echo "deps_test: all cases passed"
