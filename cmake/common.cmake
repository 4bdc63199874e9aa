# Options every target links instead of repeating flags.
add_library(huemill_common INTERFACE)
target_compile_features(huemill_common INTERFACE cxx_std_17)
target_compile_options(huemill_common INTERFACE -Wall -Wextra)
target_compile_definitions(huemill_common INTERFACE QT_DEPRECATED_WARNINGS)
if(HUEMILL_SANITIZE)
    target_compile_options(huemill_common INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(huemill_common INTERFACE -fsanitize=address,undefined)
endif()
if(HUEMILL_FUZZ)
    # Coverage feedback for libFuzzer in every library the harnesses link.
    target_compile_options(huemill_common INTERFACE -fsanitize=fuzzer-no-link)
endif()

# The conversion core's float arithmetic is laid down step by step: no fused or
# reordered operations.
add_library(huemill_core_options INTERFACE)
target_compile_options(huemill_core_options INTERFACE -ffp-contract=off -fno-fast-math)
target_link_libraries(huemill_core_options INTERFACE huemill_common)
