#!/bin/sh
# Makes (add) or removes (remove) the users the file writer's tests save as: an owner whose
# primary group is shared, and a saver who also belongs to that group. Without root it makes
# nothing, and those tests skip, saying why.
set -e
owner=sarvik-test-owner
saver=sarvik-test-saver
shared=sarvik-test-shared
if [ "$(id -u)" -ne 0 ]; then
    echo "not root: the test users are not made"
    exit 0
fi
case "$1" in
add)
    getent group "$shared" >/dev/null || groupadd "$shared"
    getent passwd "$owner" >/dev/null ||
        useradd -M -N -g "$shared" -d /nonexistent -s /usr/sbin/nologin "$owner"
    getent passwd "$saver" >/dev/null ||
        useradd -M -N -G "$shared" -d /nonexistent -s /usr/sbin/nologin "$saver"
    ;;
remove)
    for user in "$owner" "$saver"; do
        if getent passwd "$user" >/dev/null; then userdel "$user"; fi
    done
    if getent group "$shared" >/dev/null; then groupdel "$shared"; fi
    ;;
*)
    echo "usage: $0 add|remove" >&2
    exit 2
    ;;
esac
