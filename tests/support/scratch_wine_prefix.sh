# Sourced by the tests of wine prefixes: a scratch folder `work` with the path `prefix` in it for
# the prefix under test. On exit, whatever the prefix runs is ended and the folder removed.
#   root=SOURCE_TREE; source "$root/tests/support/scratch_wine_prefix.sh"
work=$(mktemp -d)
prefix=$work/prefix
end_scratch_wine_prefix() {
  "$root/scripts/wine-prefix" --end "$prefix"
  rm -rf "$work"
}
trap end_scratch_wine_prefix EXIT
