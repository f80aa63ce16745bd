#!/usr/bin/env bash
# scripts/package.sh [--model FILE]
# Builds the Debian package meresszim_<version>_<arch>.deb in build-package/ (a Release build of
# its own), with the shipped model or the model table FILE (see docs/teacher-model.md). Checks
# that no text of the model can be read from the packaged files, then runs lintian when it is
# installed. Set MERESSZIM_SERIES_MODE=ON for the build that shows series mode. With --model,
# the teacher's package meresszim-teacher_<version>_<arch>.deb is built beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
model=$root/data/model-table.txt
teacher=OFF
while [ $# -gt 0 ]; do
  case $1 in
    --model) [ $# -ge 2 ] || { echo "--model needs a file" >&2; exit 2; }; model=$(realpath "$2"); teacher=ON; shift 2 ;;
    -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "Unknown argument: $1 (usage: $0 [--model FILE])" >&2; exit 2 ;;
  esac
done
[ -f "$model" ] || { echo "No such model table: $model" >&2; exit 2; }

./scripts/install-deps.sh
source scripts/lib/require.sh
require cmake cpack dpkg-buildflags strings objcopy
build=$root/build-package
# Debian's hardening flags, as a Debian build would pass them. They and the model are named on
# every run, so that a folder once built with a teacher's model does not keep it.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DMERESSZIM_BUILD_TESTS=OFF -DMERESSZIM_BUILD_BENCHMARKS=OFF \
  -DMERESSZIM_SERIES_MODE="${MERESSZIM_SERIES_MODE:-OFF}" -DMERESSZIM_MODEL_TABLE="$model" \
  -DMERESSZIM_TEACHER_PACKAGE=$teacher
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/meresszim_*.deb "$build"/meresszim-teacher_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/meresszim_*.deb)

contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$deb" "$contents"
# The students' package: no teacher's tool, and nothing of the table as compiled in (the
# per-student spreads and the build's secret included) readable from any of its files.
./scripts/check-model-hidden.sh --absent meresszim-teacher --also "$(cat "$build"/model-table-as-built.path)" \
  "$model" "$contents"
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb"
fi
echo "Package: $deb"
if [ $teacher = ON ]; then
  teacher_deb=$(ls "$build"/meresszim-teacher_*.deb)
  if command -v lintian >/dev/null; then
    lintian --fail-on error "$teacher_deb"
  fi
  echo "Teacher's package (not for the students): $teacher_deb"
fi
