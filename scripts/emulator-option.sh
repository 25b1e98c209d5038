# Sourced by scripts/run.sh and tools/xvfb-screenshot.sh: reads "--emulator [SCENARIO.ini]" from the
# front of the arguments. Sets `scenario` (an absolute path, empty without the option) and
# `emulator_words` (how many arguments it took, for the caller's shift).
scenario=""
emulator_words=0
if [ "${1:-}" = "--emulator" ]; then
  emulator_words=1
  scenario=libmarlix/emulator/scenarios/vk7-winding.ini
  case "${2:-}" in *.ini) scenario=$2; emulator_words=2 ;; esac
  [ -f "$scenario" ] || { echo "no scenario $scenario" >&2; exit 1; }
  scenario=$(realpath "$scenario")
fi
