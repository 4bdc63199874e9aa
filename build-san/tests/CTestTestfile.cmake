# CMake generated Testfile for 
# Source directory: /work/wt/lead/tests
# Build directory: /work/wt/lead/build-san/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test(tst_image "/work/wt/lead/build-san/tests/tst_image")
set_tests_properties(tst_image PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=/work/wt/lead/build-san/test-config;ASAN_OPTIONS=detect_leaks=0" _BACKTRACE_TRIPLES "/work/wt/lead/tests/CMakeLists.txt;9;add_test;/work/wt/lead/tests/CMakeLists.txt;21;add_huemill_test;/work/wt/lead/tests/CMakeLists.txt;25;add_huemill_tests_in;/work/wt/lead/tests/CMakeLists.txt;0;")
add_test(tst_nb_filter "/work/wt/lead/build-san/tests/tst_nb_filter")
set_tests_properties(tst_nb_filter PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=/work/wt/lead/build-san/test-config;ASAN_OPTIONS=detect_leaks=0" _BACKTRACE_TRIPLES "/work/wt/lead/tests/CMakeLists.txt;9;add_test;/work/wt/lead/tests/CMakeLists.txt;21;add_huemill_test;/work/wt/lead/tests/CMakeLists.txt;26;add_huemill_tests_in;/work/wt/lead/tests/CMakeLists.txt;0;")
