# What the checks' tests of planted cases share (sourced): `failures` counts the cases that went
# otherwise than expected, each told with what the check said on its standard error.
failures=0
# fail WHAT ERRFILE
fail() {
  echo "FAIL: $1" >&2
  cat "$2" >&2
  failures=$((failures + 1))
}
# judge WHAT EXPECTED GOT ERRFILE NAMING: EXPECTED and GOT are pass or refuse; a refusal must say
# NAMING (a grep pattern) too.
judge() {
  if [ "$3" != "$2" ]; then
    fail "$1: expected $2, got $3" "$4"
  elif [ "$3" = refuse ] && ! grep -q -- "$5" "$4"; then
    fail "$1 was refused without naming it" "$4"
  fi
}
# The verdict's last line and exit status.
finish() {
  [ "$failures" -eq 0 ] && echo "all cases as expected"
  exit $((failures > 0))
}
