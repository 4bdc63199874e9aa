# Additional clean files
cmake_minimum_required(VERSION 3.16)

if("${CONFIG}" STREQUAL "" OR "${CONFIG}" STREQUAL "RelWithDebInfo")
  file(REMOVE_RECURSE
  "app/CMakeFiles/huemill_app_autogen.dir/AutogenUsed.txt"
  "app/CMakeFiles/huemill_app_autogen.dir/ParseCache.txt"
  "app/CMakeFiles/huemill_autogen.dir/AutogenUsed.txt"
  "app/CMakeFiles/huemill_autogen.dir/ParseCache.txt"
  "app/huemill_app_autogen"
  "app/huemill_autogen"
  "kv_toolkit/CMakeFiles/kv_image_autogen.dir/AutogenUsed.txt"
  "kv_toolkit/CMakeFiles/kv_image_autogen.dir/ParseCache.txt"
  "kv_toolkit/CMakeFiles/kv_toolkit_autogen.dir/AutogenUsed.txt"
  "kv_toolkit/CMakeFiles/kv_toolkit_autogen.dir/ParseCache.txt"
  "kv_toolkit/kv_image_autogen"
  "kv_toolkit/kv_toolkit_autogen"
  "lut/CMakeFiles/lut_autogen.dir/AutogenUsed.txt"
  "lut/CMakeFiles/lut_autogen.dir/ParseCache.txt"
  "lut/lut_autogen"
  "tests/CMakeFiles/tst_image_autogen.dir/AutogenUsed.txt"
  "tests/CMakeFiles/tst_image_autogen.dir/ParseCache.txt"
  "tests/CMakeFiles/tst_nb_filter_autogen.dir/AutogenUsed.txt"
  "tests/CMakeFiles/tst_nb_filter_autogen.dir/ParseCache.txt"
  "tests/tst_image_autogen"
  "tests/tst_nb_filter_autogen"
  )
endif()
