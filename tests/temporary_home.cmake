# Lays out the home that every test runs in, empty, so that no test can read
# or write the real user's files or settings: HOME with its XDG folders, and
# a runtime folder that only its owner may enter, as Qt requires of it.
# Usage: cmake -DHOME=<folder> -P temporary_home.cmake
file(REMOVE_RECURSE "${HOME}")
file(MAKE_DIRECTORY "${HOME}/.config" "${HOME}/.cache" "${HOME}/.local/share" "${HOME}/.local/state" "${HOME}/runtime")
file(CHMOD "${HOME}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
