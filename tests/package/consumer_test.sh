#!/usr/bin/env bash
# Install into a scratch prefix, then build and run the consumer through
# find_package and through pkg-config.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$QX_BUILD_DIR" --prefix "$prefix" >/dev/null

# The tool and its manual page come with the library; the tool finds its
# libraries without help.
test -f "$prefix/share/man/man1/qxws.1"
env -u LD_LIBRARY_PATH "$prefix/bin/qxws" help >/dev/null

cmake -S "$QX_SOURCE_DIR/tests/package/consumer" -B "$work/cmake-build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
LD_LIBRARY_PATH="$prefix/lib" "$work/cmake-build/consumer"

libdir=$(ls -d "$prefix"/lib*/pkgconfig | head -1)
export PKG_CONFIG_PATH="$libdir"
g++ -std=c++20 "$QX_SOURCE_DIR/tests/package/consumer/main.cpp" -o "$work/pc-consumer" \
  $(pkg-config --cflags --libs quorvex-webserviceutil)
LD_LIBRARY_PATH="$prefix/lib:$(dirname "$libdir")" "$work/pc-consumer"
