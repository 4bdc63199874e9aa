# Included at install time: writes the desktop entry with the installed
# program's full path under the prefix of this install (which
# `cmake --install --prefix` sets only now) and installs it. The menu then
# finds the program at once, whether or not that prefix's bin is on PATH yet.
#
# Set by the install code: HUEMILL_DESKTOP_TEMPLATE (the entry, with
# @HUEMILL_EXEC@ for the program and @HUEMILL_APP_ID@ for its icon),
# HUEMILL_DESKTOP_ENTRY (where to write it for the moment, named as
# installed), HUEMILL_APP_ID, HUEMILL_BINDIR and HUEMILL_DATADIR (as for the
# other files: relative to the prefix unless absolute).
#
# Not a function: file(INSTALL) records the file in the install manifest
# through a variable of the calling scope.

# An Exec value naming `path` as one argument: quoted and escaped where the
# desktop entry format asks for it, then escaped as a string value, with
# percent signs doubled so that none reads as a field code.
function(huemill_desktop_exec_argument path result)
    set(value "${path}")
    if(value MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
        string(REPLACE "\\" "\\\\" value "${value}")
        string(REPLACE "\"" "\\\"" value "${value}")
        string(REPLACE "`" "\\`" value "${value}")
        string(REPLACE "$" "\\$" value "${value}")
        set(value "\"${value}\"")
    endif()
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\n" "\\n" value "${value}")
    string(REPLACE "\t" "\\t" value "${value}")
    string(REPLACE "\r" "\\r" value "${value}")
    string(REPLACE "%" "%%" value "${value}")
    set(${result} "${value}" PARENT_SCOPE)
endfunction()

# A relative prefix is taken from the working folder, as for the other files.
function(huemill_under_prefix dir result)
    if(NOT IS_ABSOLUTE "${dir}")
        set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
    endif()
    get_filename_component(dir "${dir}" ABSOLUTE)
    set(${result} "${dir}" PARENT_SCOPE)
endfunction()

huemill_under_prefix("${HUEMILL_BINDIR}" huemill_bin)
huemill_under_prefix("${HUEMILL_DATADIR}" huemill_data)
huemill_desktop_exec_argument("${huemill_bin}/huemill" HUEMILL_EXEC)
if(huemill_bin MATCHES "%")
    # GLib looks for the program before it undoes the doubled percent sign.
    message(WARNING "${huemill_bin}/huemill holds a percent sign: menus built on GLib "
                    "(GNOME and others) do not find it and leave Huemill's entry out.")
endif()
file(READ "${HUEMILL_DESKTOP_TEMPLATE}" huemill_entry)
string(CONFIGURE "${huemill_entry}" huemill_entry @ONLY)
# Removed once installed: left behind by an install with sudo, it would stop
# the user's own install in the same build from writing it.
file(WRITE "${HUEMILL_DESKTOP_ENTRY}" "${huemill_entry}")
file(INSTALL DESTINATION "${huemill_data}/applications" TYPE FILE FILES "${HUEMILL_DESKTOP_ENTRY}")
file(REMOVE "${HUEMILL_DESKTOP_ENTRY}")
