# The language level, which a library's users need as much as the library:
# linked PUBLIC.
add_library(huemill_language INTERFACE)
target_compile_features(huemill_language INTERFACE cxx_std_17)

# The build's own options, which are no business of a library's users: every
# target linked PRIVATE, so that the warnings, -Werror and the sanitizers'
# compile flags stay with the target built with them. An executable links it
# too, for its own sources and for the sanitizers' run-time, which the
# instrumented libraries it links need.
add_library(huemill_options INTERFACE)
target_link_libraries(huemill_options INTERFACE huemill_language)
target_compile_options(huemill_options INTERFACE -Wall -Wextra)
if(HUEMILL_WERROR)
    target_compile_options(huemill_options INTERFACE -Werror)
endif()
target_compile_definitions(huemill_options INTERFACE QT_DEPRECATED_WARNINGS)
if(HUEMILL_SANITIZE)
    target_compile_options(huemill_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(huemill_options INTERFACE -fsanitize=address,undefined)
endif()
if(HUEMILL_FUZZ)
    # Coverage feedback for libFuzzer in every library the harnesses link.
    target_compile_options(huemill_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# The conversion core's float arithmetic is laid down step by step: no fused or
# reordered operations. kv_image and lut link it PRIVATE: their headers hold
# no float arithmetic, so what includes them needs none of it.
add_library(huemill_core_options INTERFACE)
target_compile_options(huemill_core_options INTERFACE -ffp-contract=off -fno-fast-math)
target_link_libraries(huemill_core_options INTERFACE huemill_options)

# huemill_include_as(<target> <name> [PUBLIC_HEADERS <header>...]): the
# target's sources and its users write <name/header.h> for the headers of the
# calling folder. Only that folder is exposed under that name, through a link
# in the build tree; adding the folder's parent would let <app/...> or
# <kv/thread.h> compile anywhere. With PUBLIC_HEADERS, users reach only the
# headers listed, through a folder of links to them alone; the target's own
# sources still reach every header of its folder.
function(huemill_include_as target name)
    cmake_parse_arguments(ARG "" "" "PUBLIC_HEADERS" ${ARGN})
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/include)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${dir}/${name} SYMBOLIC)
    get_target_property(type ${target} TYPE)
    if(ARG_PUBLIC_HEADERS)
        if(type STREQUAL "INTERFACE_LIBRARY")
            message(FATAL_ERROR "huemill_include_as: ${target} has no sources of its own to keep headers for")
        endif()
        # Made afresh, so that a header taken off the list is gone from it.
        set(public ${CMAKE_CURRENT_BINARY_DIR}/public_include)
        file(REMOVE_RECURSE ${public})
        file(MAKE_DIRECTORY ${public}/${name})
        foreach(header ${ARG_PUBLIC_HEADERS})
            file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${public}/${name}/${header} SYMBOLIC)
        endforeach()
        target_include_directories(${target} PRIVATE ${dir} INTERFACE ${public})
    elseif(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${dir})
    else()
        target_include_directories(${target} PUBLIC ${dir})
    endif()
endfunction()
