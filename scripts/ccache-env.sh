# Sourced from the checkout's root by the build scripts: ccache (when installed) shares compiled
# objects between the build trees and between clones, keyed on paths relative to the checkout.
export CCACHE_BASEDIR="$(pwd)"
# debug information keeps the tree's own folder; objects differ in nothing else
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-12G}"
