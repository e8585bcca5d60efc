#!/bin/sh
# Starts the installed game. The game reads img/ and sound/ and writes Log.txt in its working directory,
# so it runs in a folder of the player's own, $XDG_STATE_HOME/netaporon (~/.local/state/netaporon by
# default), that links to the installed assets. Receipts go wherever the player saves them.
set -eu

assets=/usr/share/games/netaporon
program=/usr/lib/games/netaporon/netaporon

# A relative or empty XDG_STATE_HOME is to be ignored.
case "${XDG_STATE_HOME:-}" in
  /*) state_home=$XDG_STATE_HOME ;;
  *)
    if [ -z "${HOME:-}" ]; then
      echo "netaporon: neither HOME nor XDG_STATE_HOME is set; cannot choose a folder for the game" >&2
      exit 1
    fi
    state_home=$HOME/.local/state
    ;;
esac
folder=$state_home/netaporon

if ! mkdir -p -- "$folder" || ! cd -- "$folder"; then
  echo "netaporon: cannot use $folder as the game's folder" >&2
  exit 1
fi

for name in img sound; do
  if [ -L "$name" ]; then
    # Our link, but maybe left by another installation or pointing nowhere: point it at these assets.
    [ "$(readlink -- "$name")" = "$assets/$name" ] && continue
  elif [ -e "$name" ]; then
    continue  # The player's own folder (or file) stays as it is.
  fi
  # A new link renamed over the old one, so a second launch at the same moment never sees none.
  if ! ln -sfn -- "$assets/$name" "$name.new.$$" || ! mv -fT -- "$name.new.$$" "$name"; then
    rm -f -- "$name.new.$$"
    echo "netaporon: cannot link $folder/$name to $assets/$name" >&2
    exit 1
  fi
done

exec "$program"
