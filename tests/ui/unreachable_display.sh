#!/bin/sh
# The desktop program given a display it cannot open (X11, Wayland, or X11 named by
# QT_QPA_PLATFORM): exit status 1 (not Qt's abort), and exactly one line on standard error, its
# own, none of Qt's.
#   tests/ui/unreachable_display.sh PROGRAM
program=$1
failed=0
for setting in "DISPLAY=:4242" "WAYLAND_DISPLAY=orvanta-no-such-display" "DISPLAY=:4242 QT_QPA_PLATFORM=xcb"; do
  # shellcheck disable=SC2086  # the setting is one or two NAME=VALUE words
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $setting "$program" --smoke 2>&1 >/dev/null)
  status=$?
  lines=$(printf '%s\n' "$err" | wc -l)
  case $err in
    "orvanta: 画面に接続できません"*) expected_text=1 ;;
    *) expected_text=0 ;;
  esac
  if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || [ "$expected_text" -ne 1 ]; then
    echo "with $setting: exit status $status, standard error:"
    printf '%s\n' "$err"
    failed=1
  fi
done
exit $failed
